import type { Sezione } from "../schermate/CornicePrincipale";
import type { EsitoEsecuzione, StatoDiario } from "../tipi";

export function riga_dashboard(occupato: boolean, ultimoGiro: EsitoEsecuzione | null): string {
  if (occupato) return "Sto controllando i file nuovi…";
  if (ultimoGiro && ultimoGiro.spostati > 0) return `Appena sistemati ${ultimoGiro.spostati} file nuovi.`;
  return "Nessun file nuovo da sistemare.";
}

export function titolo_estensioni(n: number): string {
  return n === 1
    ? "C'è un tipo di file che non so ancora sistemare"
    : "Ci sono dei tipi di file che non so ancora sistemare";
}

export function riga_estensioni(estensioni: string[]): string {
  return `${estensioni.map((e) => `.${e}`).join(", ")} — questi file restano dove sono, non li sposto e non li perdo.`;
}

export interface DatiContatore {
  numero: number;
  etichetta: string;
  vaiA: string;
  sezione: Sezione;
}

export function contatori(riepilogo: StatoDiario | null, sorgenti: number): DatiContatore[] {
  const totale = riepilogo?.totale_spostati ?? 0;
  return [
    {
      numero: totale,
      etichetta: totale === 1 ? "file sistemato in totale" : "file sistemati in totale",
      vaiA: "lo storico completo",
      sezione: "storico",
    },
    {
      numero: riepilogo?.ultimo?.spostati ?? 0,
      etichetta: "nell'ultimo giro",
      vaiA: "il dettaglio dell'ultimo giro",
      sezione: "storico",
    },
    {
      numero: sorgenti,
      etichetta: sorgenti === 1 ? "cartella sorvegliata" : "cartelle sorvegliate",
      vaiA: "le cartelle",
      sezione: "cartelle",
    },
  ];
}

// The remark under the lines of the last run, for the moves it made beyond those listed.
export function testo_altri(riepilogo: StatoDiario): string | null {
  const d = (riepilogo.ultimo?.spostati ?? 0) - riepilogo.ultimi_spostamenti.length;
  if (d <= 0) return null;
  return d === 1 ? "…e un altro file." : `…e altri ${d} file.`;
}
