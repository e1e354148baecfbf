// The everyday mode behind the stubbed bridge: a completed onboarding and quiet answers for every
// section, which a test overrides where it matters.
import type { Page } from "@playwright/test";
import type { Script } from "./bridge";

export const SETTINGS_SET = {
  sorgenti: ["C:\\Users\\ada\\Downloads", "C:\\Users\\ada\\Desktop"],
  tutto_il_pc: false,
  destinazione: "C:\\Ordinati",
  notifiche: true,
  sorveglianza: true,
};

export const EMPTY_JOURNAL = {
  annullabile: false,
  ultimo: null,
  totale_spostati: 0,
  ultimi_spostamenti: [],
  ultime_cartelle_create: [],
};

export const NOTHING_MOVED = { spostati: 0, falliti: [], id_run: "" };

// Seconds: 14 November 2023, 22:13:20 UTC.
export const NOW = 1_700_000_000;

export const FRESH_INDEX = { conteggio: 1234, aggiornato_il: NOW - 7200, in_aggiornamento: false, datato: false };

export const EVERYDAY: Script = {
  onboarding_completo: { ok: true },
  carica_impostazioni: { ok: SETTINGS_SET },
  stato_autostart: { ok: true },
  stato_diario: { ok: EMPTY_JOURNAL },
  estensioni_non_sistemate: { ok: [] },
  esegui_incrementale: { ok: NOTHING_MOVED },
  annulla_ultimo: { err: "nessuna esecuzione da annullare" },
  storico_movimenti: { ok: [] },
  stato_indice_ricerca: { ok: FRESH_INDEX },
  aggiorna_indice_ricerca: { ok: 1234 },
  cerca_file: { ok: [] },
  apri_file: { ok: null },
  rivela_in_cartella: { ok: null },
  apri_sito_quorlex: { ok: null },
  stato_notifiche: { ok: true },
  imposta_notifiche: { ok: null },
  stato_sorveglianza: { ok: true },
  cambia_sorveglianza: { ok: null },
  stato_sorveglianza_reale: { ok: { attiva: true, motivo: null } },
  abilita_autostart: { ok: null },
  disabilita_autostart: { ok: null },
};

export function sidebar(page: Page) {
  return page.getByRole("complementary");
}

// Chooses a section in the sidebar.
export async function go(page: Page, label: string) {
  await sidebar(page).getByRole("button", { name: label, exact: true }).click();
}
