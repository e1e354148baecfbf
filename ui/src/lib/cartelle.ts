import type { SceltaCartelle } from "../tipi";

// The form's own checks, in order, before the program checks the folders against each other.
export function controlla_cartelle(scelta: SceltaCartelle): string | null {
  if (scelta.destinazione.trim() === "") return "Scegli una cartella di destinazione.";
  if (!scelta.tutto_il_pc && scelta.sorgenti.length === 0) {
    return "Aggiungi almeno una cartella sorgente, oppure scegli «Tutto il PC».";
  }
  return null;
}

export function aggiungi_sorgente(sorgenti: string[], scelta: string | null): string[] {
  if (scelta === null || sorgenti.includes(scelta)) return sorgenti;
  return [...sorgenti, scelta];
}
