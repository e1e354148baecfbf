import type { Page } from "@playwright/test";
import { expect, test } from "./bridge";
import { EVERYDAY, go, SETTINGS_SET, sidebar } from "./quotidiano";

const WATCH = "Sistema i file appena arrivano";
const NOTIFY = "Avvisami quando sistema i file";
const NOTIFY_TEXT = "Notifica di sistema a fine velmasto, e anche se qualche file non è stato spostato.";
const AUTOSTART = "Avvia Velmasta all'accensione del PC";
const WATCH_TEXT = "Velmasta sorveglia le cartelle sorgente e sistema i file nuovi mentre usi il PC.";
const WHOLE_PC = "Non disponibile quando sorvegli tutto il PC: i file nuovi vengono sistemati all'accensione.";
const NOT_RUNNING =
  "È accesa ma in questo momento non sta girando. Chiudi e riapri Velmasta; se le cartelle che tengo d'occhio stanno su un disco esterno o una chiavetta, controlla prima che sia collegato.";

const toggle = (page: Page, title: string) => page.getByRole("switch", { name: title });

test("a failed save shows the stored value again and says why", async ({ bridge, page }) => {
  await bridge.open({ ...EVERYDAY, imposta_notifiche: { err: "Disco pieno" } }, ["imposta_notifiche"]);
  await go(page, "Impostazioni");
  await expect(toggle(page, NOTIFY)).toBeChecked();
  await expect(toggle(page, NOTIFY)).toHaveAccessibleDescription(NOTIFY_TEXT);
  await toggle(page, NOTIFY).click();
  // The new value shows while the save runs.
  await expect(toggle(page, NOTIFY)).not.toBeChecked();
  expect(await bridge.called("imposta_notifiche")).toEqual({ attive: false });
  await bridge.release("imposta_notifiche");
  await expect(page.getByText("Non ho potuto salvare la preferenza: Disco pieno")).toBeVisible();
  await expect(toggle(page, NOTIFY)).toBeChecked();
  await bridge.called("stato_notifiche", 2);

  // The same for start at login, whose stored value also reaches the sidebar.
  await bridge.set("disabilita_autostart", { err: "autostart: permesso negato" });
  await toggle(page, AUTOSTART).click();
  await expect(page.getByText("Non ho potuto cambiare l'avvio automatico: autostart: permesso negato")).toBeVisible();
  await expect(toggle(page, AUTOSTART)).toBeChecked();
  await expect(sidebar(page).getByText("Attivo", { exact: true })).toBeVisible();
});

test("switching start at login changes the sidebar and the dashboard at once", async ({ bridge, page }) => {
  await bridge.open({ ...EVERYDAY, stato_autostart: { ok: false } });
  await expect(page.getByText("L'assistente è in pausa")).toBeVisible();
  await go(page, "Impostazioni");
  await toggle(page, AUTOSTART).click();
  expect(await bridge.called("abilita_autostart")).toEqual({});
  await expect(sidebar(page).getByText("Attivo", { exact: true })).toBeVisible();
  await go(page, "Dashboard");
  await expect(page.getByText("L'assistente è attivo")).toBeVisible();
});

test("the watch row is locked while the whole computer is watched or unknown", async ({ bridge, page }) => {
  await bridge.open(
    {
      ...EVERYDAY,
      stato_sorveglianza: { ok: true },
      carica_impostazioni: [{ ok: { ...SETTINGS_SET, tutto_il_pc: true } }, { ok: { ...SETTINGS_SET, tutto_il_pc: true } }, { err: "impostazioni.json non valido" }],
    },
  );
  await go(page, "Impostazioni");
  await expect(toggle(page, WATCH)).toHaveAccessibleDescription(WHOLE_PC);
  await expect(toggle(page, WATCH)).not.toBeChecked();
  await expect(toggle(page, WATCH)).toBeDisabled();

  await go(page, "Dashboard");
  await go(page, "Impostazioni");
  await expect(toggle(page, WATCH)).toHaveAccessibleDescription("Non riesco a leggere le impostazioni delle cartelle.");
  await expect(toggle(page, WATCH)).toBeDisabled();
});

test("the watch row shows why the watch does not run, and reads it again after a change", async ({ bridge, page, consoleErrors }) => {
  await bridge.open({
    ...EVERYDAY,
    stato_notifiche: { err: "impostazioni.json: permesso negato" },
    stato_sorveglianza_reale: [{ ok: { attiva: false, motivo: NOT_RUNNING } }, { ok: { attiva: false, motivo: null } }],
  });
  await go(page, "Impostazioni");
  await expect(toggle(page, WATCH)).toHaveAccessibleDescription(NOT_RUNNING);
  await expect(toggle(page, WATCH)).toBeEnabled();
  await expect(toggle(page, WATCH)).toBeChecked();
  await expect(toggle(page, NOTIFY)).toHaveAccessibleDescription("Non riesco a leggere come è messa questa opzione.");
  await expect(toggle(page, NOTIFY)).toBeDisabled();
  expect(consoleErrors.some((l) => l.startsWith("stato notifiche illeggibile:"))).toBe(true);

  await toggle(page, WATCH).click();
  expect(await bridge.called("cambia_sorveglianza")).toEqual({ attiva: false });
  await expect(toggle(page, WATCH)).toHaveAccessibleDescription(WATCH_TEXT);
  await expect(toggle(page, WATCH)).not.toBeChecked();
});

test("«Rifai l'intervista» leads back to the interview", async ({ bridge, page }) => {
  await bridge.open(EVERYDAY);
  await go(page, "Impostazioni");
  await expect(page.getByText("Cambia come l'assistente capisce le tue abitudini e i tuoi progetti.")).toBeVisible();
  await page.getByRole("main").getByRole("button", { name: "Apri" }).click();
  await expect(page.getByText("DOMANDA 1 DI 10")).toBeVisible();
  await expect(sidebar(page)).toHaveCount(0);
});
