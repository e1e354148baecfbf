import type { Categoria, StatoIndiceRicerca } from "../tipi";

export const CATEGORIE_RICERCA: Categoria[] = [
  "immagini",
  "documenti",
  "video",
  "codice",
  "audio",
  "archivi",
  "altro",
];

const GIORNO = 86400;

export type Periodo = "sempre" | "settimana" | "mese" | "anno";

export const PERIODI: { id: Periodo; etichetta: string; giorni: number | null }[] = [
  { id: "sempre", etichetta: "Qualsiasi data", giorni: null },
  { id: "settimana", etichetta: "Ultima settimana", giorni: 7 },
  { id: "mese", etichetta: "Ultimo mese", giorni: 30 },
  { id: "anno", etichetta: "Ultimo anno", giorni: 365 },
];

// The current time in whole Unix seconds.
export function adesso(): number {
  return Math.floor(Date.now() / 1000);
}

// The lower bound of the modification time for a period, or null for no bound.
export function inizio_periodo(id: string, ora = adesso()): number | null {
  const giorni = PERIODI.find((p) => p.id === id)?.giorni ?? null;
  return giorni === null ? null : ora - giorni * GIORNO;
}

export function tempo_relativo(t: number | null | undefined, ora = adesso()): string {
  if (!t) return "mai";
  const d = ora - t;
  if (d < 60) return "pochi secondi fa";
  if (d < 3600) return `${Math.floor(d / 60)} min fa`;
  if (d < GIORNO) return `${Math.floor(d / 3600)} h fa`;
  const n = Math.floor(d / GIORNO);
  return n === 1 ? "1 giorno fa" : `${n} giorni fa`;
}

export function riga_indice(stato: StatoIndiceRicerca, ora = adesso()): string {
  const riga = `Indice: ${stato.conteggio} file · aggiornato ${tempo_relativo(stato.aggiornato_il, ora)}`;
  return stato.in_aggiornamento ? `${riga} · aggiornamento in corso…` : riga;
}

// The line shown in place of an empty result list.
export function testo_senza_risultati(query: string, rispostaA: string | null): string {
  if (query.trim() === "") return "Scrivi qualcosa per cercare tra i tuoi file.";
  return rispostaA === query ? "Nessun file trovato." : "Sto cercando…";
}
