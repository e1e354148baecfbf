// One function per command the page calls, with the program's names and argument keys.
import { invoke } from "./bridge";
import type {
  AggiornamentoDisponibile,
  EsitoAnnullamento,
  EsitoEsecuzione,
  FileRecord,
  FiltriRicerca,
  Impostazioni,
  PianoVelmasto,
  ProfiloUtente,
  RisultatoRicerca,
  SceltaCartelle,
  StatoDiario,
  StatoIndiceRicerca,
  StatoSorveglianzaReale,
  VoceDiario,
} from "./tipi";

export const carica_impostazioni = () => invoke<Impostazioni>("carica_impostazioni");
export const salva_cartelle = (impostazioni: SceltaCartelle) =>
  invoke<string>("salva_cartelle", { impostazioni });
export const stato_notifiche = () => invoke<boolean>("stato_notifiche");
export const imposta_notifiche = (attive: boolean) => invoke<null>("imposta_notifiche", { attive });
export const stato_sorveglianza = () => invoke<boolean>("stato_sorveglianza");
export const cambia_sorveglianza = (attiva: boolean) =>
  invoke<null>("cambia_sorveglianza", { attiva });
export const stato_sorveglianza_reale = () =>
  invoke<StatoSorveglianzaReale>("stato_sorveglianza_reale");

export const load_profile = () => invoke<ProfiloUtente | null>("load_profile");
export const save_profile = (profile: ProfiloUtente) => invoke<string>("save_profile", { profile });
export const onboarding_completo = () => invoke<boolean>("onboarding_completo");

export const abilita_autostart = () => invoke<null>("abilita_autostart");
export const disabilita_autostart = () => invoke<null>("disabilita_autostart");
export const stato_autostart = () => invoke<boolean>("stato_autostart");

export const scan_ambito = () => invoke<FileRecord[]>("scan_ambito");
export const save_index = (files: FileRecord[]) => invoke<string>("save_index", { files });
export const build_plan = (profile: ProfiloUtente) =>
  invoke<PianoVelmasto>("build_plan", { profile });
export const save_plan = (plan: PianoVelmasto) => invoke<string>("save_plan", { plan });
export const esegui_piano = (plan: PianoVelmasto) =>
  invoke<EsitoEsecuzione>("esegui_piano", { plan });
export const annulla_ultimo = () => invoke<EsitoAnnullamento>("annulla_ultimo");
export const esegui_incrementale = () => invoke<EsitoEsecuzione>("esegui_incrementale");

export const stato_diario = () => invoke<StatoDiario>("stato_diario");
export const storico_movimenti = () => invoke<VoceDiario[]>("storico_movimenti");
export const estensioni_non_sistemate = () => invoke<string[]>("estensioni_non_sistemate");

export const cerca_file = (query: string, filtri: FiltriRicerca) =>
  invoke<RisultatoRicerca[]>("cerca_file", { query, filtri });
export const stato_indice_ricerca = () => invoke<StatoIndiceRicerca>("stato_indice_ricerca");
export const aggiorna_indice_ricerca = () => invoke<number>("aggiorna_indice_ricerca");

export const apri_file = (path: string) => invoke<null>("apri_file", { path });
export const rivela_in_cartella = (path: string) => invoke<null>("rivela_in_cartella", { path });
export const apri_sito_quorlex = () => invoke<null>("apri_sito_quorlex");

// Shell commands, by their full names.
export const versione_app = () => invoke<string>("plugin:app|version");

export const controlla_aggiornamento = () =>
  invoke<AggiornamentoDisponibile | null>("plugin:updater|check");
export const scarica_e_installa = (risorsa: number) =>
  invoke<null>("plugin:updater|download_and_install", { risorsa });
export const riavvia = () => invoke<null>("plugin:process|restart");
// The native folder picker: the chosen folder, or null when the user cancels.
export const scegli_cartella = () =>
  invoke<string | null>("plugin:dialog|open", { options: { directory: true, multiple: false } });
