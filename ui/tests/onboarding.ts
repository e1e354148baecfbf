// Sample records and the shortest ways to each onboarding screen.
import type { Page } from "@playwright/test";
import { expect, type Bridge, type Script } from "./bridge";

export const PROFILE = {
  occupazione: "grafico freelance",
  uso_pc: "lavoro",
  ha_clienti: true,
  raggruppa_per: ["cliente", "data"],
  tipi_file: ["grafica/design"],
  cartelle_pilastro: ["Clienti"],
  separa_per_data: "anno",
  dettaglio_cartelle: "bilanciato",
  lingua_nomi: "it",
  escludi: [],
};

export const SETTINGS = {
  sorgenti: ["C:\\Users\\ada\\Downloads"],
  tutto_il_pc: false,
  destinazione: "C:\\Users\\ada\\Ordinati",
  notifiche: true,
  sorveglianza: true,
};

export function fileRecord(path: string) {
  const name = path.slice(path.lastIndexOf("\\") + 1);
  return { path, name, extension: name.slice(name.lastIndexOf(".") + 1), size: 1024, modified: 1700000000 };
}

export const FILES = ["C:\\Users\\ada\\Downloads\\fattura.pdf", "C:\\Users\\ada\\Downloads\\logo.png"].map(
  fileRecord,
);

export function plan(moves: [origine: string, destinazione: string, motivo?: string][], cartelle?: string[]) {
  return {
    creato: 1700000000,
    modello: { struttura: "modello-s", assegnazione: "modello-a" },
    cartelle: cartelle ?? [...new Set(moves.map(([, d]) => d))],
    spostamenti: moves.map(([origine, destinazione, motivo = ""]) => ({ origine, destinazione, motivo })),
    da_rivedere: 0,
  };
}

export const PLAN = plan([
  ["C:\\Users\\ada\\Downloads\\fattura.pdf", "Lavoro/Fatture", "una fattura"],
  ["C:\\Users\\ada\\Downloads\\logo.png", "Lavoro/Grafica", "un logo"],
]);

// A user with a saved profile and settings whose every command succeeds.
export const READY: Script = {
  load_profile: { ok: PROFILE },
  carica_impostazioni: { ok: SETTINGS },
  salva_cartelle: { ok: "C:\\Users\\ada\\AppData\\Roaming\\com.velmasta.app\\impostazioni.json" },
  stato_autostart: { ok: true },
  scan_ambito: { ok: FILES },
  save_index: { ok: "C:\\Users\\ada\\AppData\\Roaming\\com.velmasta.app\\index.json" },
  build_plan: { ok: PLAN },
  save_plan: { ok: "C:\\Users\\ada\\AppData\\Roaming\\com.velmasta.app\\plan.json" },
  esegui_piano: { ok: { spostati: 2, falliti: [], id_run: "run-1700000000-0" } },
  annulla_ultimo: { ok: { ripristinati: 2, conflitti: [] } },
};

export async function toFolders(bridge: Bridge, page: Page, script: Script = {}, hold: string[] = []) {
  await bridge.open({ ...READY, ...script }, hold);
  await page.getByRole("button", { name: "Usa il profilo salvato" }).click();
  await expect(page.getByText("Dove deve lavorare l'assistente?")).toBeVisible();
}

export async function toReady(bridge: Bridge, page: Page, script: Script = {}, hold: string[] = []) {
  await toFolders(bridge, page, script, hold);
  await page.getByRole("button", { name: "Avanti" }).click();
  await expect(page.getByText("Tutto pronto")).toBeVisible();
}

export async function toScan(bridge: Bridge, page: Page, script: Script = {}) {
  await toReady(bridge, page, script);
  await page.getByRole("button", { name: "Inizia a velmastare" }).click();
  await expect(page.getByText("Passo 1: scansiona il PC per trovare i file personali.")).toBeVisible();
}

export async function toPreview(bridge: Bridge, page: Page, script: Script = {}) {
  await toScan(bridge, page, script);
  await page.getByRole("button", { name: "Scansiona il PC" }).click();
  await page.getByRole("button", { name: "Passo 2: crea il piano con l'AI" }).click();
  await expect(page.getByRole("heading", { name: "Il piano di velmasto" })).toBeVisible();
}

export async function toDone(bridge: Bridge, page: Page, script: Script = {}) {
  await toPreview(bridge, page, script);
  await page.getByRole("button", { name: "Sistema i file" }).click();
  await expect(page.getByText("Velmasto completato")).toBeVisible();
}

// The text of the red error box, exactly.
export function errorText(page: Page) {
  return page.getByRole("alert").locator("p").nth(1);
}
