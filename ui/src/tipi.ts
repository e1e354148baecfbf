// The program's records as the commands send and receive them (same keys as the JSON).

export interface Impostazioni {
  sorgenti: string[];
  tutto_il_pc: boolean;
  destinazione: string;
  notifiche: boolean;
  sorveglianza: boolean;
}

// What the folder form sends: the two switches keep their stored values.
export type SceltaCartelle = Pick<Impostazioni, "sorgenti" | "tutto_il_pc" | "destinazione">;

export interface ProfiloUtente {
  occupazione: string;
  uso_pc: string;
  ha_clienti: boolean;
  raggruppa_per: string[];
  tipi_file: string[];
  cartelle_pilastro: string[];
  separa_per_data: string;
  dettaglio_cartelle: string;
  lingua_nomi: string;
  escludi: string[];
}

export interface FileRecord {
  path: string;
  name: string;
  extension: string;
  size: number;
  modified: number | null;
}

export interface Modelli {
  struttura: string;
  assegnazione: string;
}

export interface Spostamento {
  origine: string;
  destinazione: string;
  motivo: string;
}

export interface PianoVelmasto {
  creato: number;
  modello: Modelli;
  cartelle: string[];
  spostamenti: Spostamento[];
  da_rivedere: number;
}

export interface SpostamentoFallito {
  path: string;
  errore: string;
}

export interface EsitoEsecuzione {
  spostati: number;
  falliti: SpostamentoFallito[];
  id_run: string;
}

export interface ConflittoRipristino {
  file: string;
  motivo: string;
}

export interface EsitoAnnullamento {
  ripristinati: number;
  conflitti: ConflittoRipristino[];
}

export interface MovimentoDiario {
  da: string;
  a: string;
  rinominato: boolean;
}

export interface VoceDiario {
  id_run: string;
  creato: number;
  destinazione_root: string;
  spostamenti: MovimentoDiario[];
  cartelle_create: string[];
}

export interface UltimaEsecuzione {
  id_run: string;
  spostati: number;
  creato: number;
}

export interface StatoDiario {
  annullabile: boolean;
  ultimo: UltimaEsecuzione | null;
  totale_spostati: number;
  ultimi_spostamenti: MovimentoDiario[];
  ultime_cartelle_create: string[];
}

export type Categoria = "immagini" | "documenti" | "video" | "codice" | "audio" | "archivi" | "altro";

export interface FiltriRicerca {
  categorie?: Categoria[];
  data_da?: number | null;
  data_a?: number | null;
}

export interface RisultatoRicerca extends FileRecord {
  categoria: Categoria;
}

export interface StatoSorveglianzaReale {
  attiva: boolean;
  motivo: string | null;
}

export interface StatoIndiceRicerca {
  conteggio: number;
  aggiornato_il: number | null;
  in_aggiornamento: boolean;
  datato: boolean;
}

// The updater's description of a newer version; "risorsa" names it in the following calls.
export interface AggiornamentoDisponibile {
  risorsa: number;
  versione_attuale: string;
  version: string;
  data: string | null;
  note: string | null;
  manifesto: unknown;
}
