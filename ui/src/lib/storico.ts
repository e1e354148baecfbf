import type { VoceDiario } from "../tipi";
import { conta_file } from "./testi";

// The runs whose moves contain the filter in the old or the new path, regardless of case; each
// run keeps only those moves. A blank filter keeps everything.
export function filtra_storico(giri: VoceDiario[] | null, filtro: string): VoceDiario[] {
  const f = filtro.trim().toLowerCase();
  if (giri === null) return [];
  if (f === "") return giri;
  return giri
    .map((g) => ({
      ...g,
      spostamenti: g.spostamenti.filter(
        (m) => m.da.toLowerCase().includes(f) || m.a.toLowerCase().includes(f),
      ),
    }))
    .filter((g) => g.spostamenti.length > 0);
}

export function riga_storico(giri: VoceDiario[] | null): string {
  if (giri === null) return "Sto leggendo il diario…";
  if (giri.length === 0) return "Non è ancora stato sistemato niente.";
  const file = giri.reduce((n, g) => n + g.spostamenti.length, 0);
  return `${conta_file(file)} in ${giri.length === 1 ? "un giro" : `${giri.length} giri`}.`;
}

export function testo_cartelle_nuove(n: number): string {
  return n === 1 ? "1 cartella nuova" : `${n} cartelle nuove`;
}
