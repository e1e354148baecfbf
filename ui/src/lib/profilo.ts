import type { ProfiloUtente } from "../tipi";

export const PROFILO_PREDEFINITO: ProfiloUtente = {
  occupazione: "",
  uso_pc: "misto",
  ha_clienti: false,
  raggruppa_per: [],
  tipi_file: [],
  cartelle_pilastro: [],
  separa_per_data: "no",
  dettaglio_cartelle: "bilanciato",
  lingua_nomi: "it",
  escludi: [],
};

export const VALORI_RAGGRUPPA_PER = ["cliente", "progetto", "data", "tipo", "argomento"];

export const VALORI_TIPI_FILE = [
  "documenti/office",
  "pdf&fatture",
  "foto",
  "video",
  "musica",
  "codice",
  "grafica/design",
  "presentazioni",
  "archivi",
];

export function dividi_virgole(testo: string): string[] {
  return testo
    .split(",")
    .map((pezzo) => pezzo.trim())
    .filter((pezzo) => pezzo !== "");
}

// A value not chosen goes to the end; a chosen one leaves, the others keep their order.
export function alterna(scelti: string[], valore: string): string[] {
  return scelti.includes(valore) ? scelti.filter((v) => v !== valore) : [...scelti, valore];
}
