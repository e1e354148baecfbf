import type { EsitoAnnullamento } from "../tipi";

export function conta_file(n: number): string {
  return `${n} file`;
}

export function cartella_o_cartelle(n: number): string {
  return n === 1 ? "cartella" : "cartelle";
}

export function testo_file_trovati(n: number): string {
  return n === 1 ? "1 file personale trovato" : `${n} file personali trovati`;
}

export function testo_spostati(n: number): string {
  return n === 1 ? "1 file spostato." : `${n} file spostati.`;
}

export function testo_non_spostati(n: number): string {
  return n === 1 ? "1 non spostato" : `${n} non spostati`;
}

export function testo_ripristino({ ripristinati, conflitti }: EsitoAnnullamento): string {
  const file = ripristinati === 1 ? "Ripristinato 1 file." : `Ripristinati ${ripristinati} file.`;
  const n = conflitti.length;
  if (n === 0) return file;
  return file + (n === 1 ? " 1 conflitto." : ` ${n} conflitti.`);
}

// Unix seconds as the local date and time, e.g. "05 marzo 2024 alle ore 14:07".
export function data_estesa(secondi: number): string {
  return new Date(secondi * 1000).toLocaleString("it-IT", {
    day: "2-digit",
    month: "long",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}
