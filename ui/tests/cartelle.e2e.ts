import { expect, test } from "./bridge";
import { EVERYDAY, go, SETTINGS_SET } from "./quotidiano";

test("the folders section saves the choice and the dashboard counts the new folders", async ({ bridge, page }) => {
  const saved = { ...SETTINGS_SET, sorgenti: [...SETTINGS_SET.sorgenti, "D:\\Scansioni"] };
  await bridge.open({
    ...EVERYDAY,
    carica_impostazioni: [{ ok: SETTINGS_SET }, { ok: saved }, { ok: { ...saved, tutto_il_pc: true } }],
    "plugin:dialog|open": { ok: "D:\\Scansioni" },
    salva_cartelle: { ok: "C:\\dati\\impostazioni.json" },
  });
  await expect(page.getByRole("button", { name: /^2 cartelle sorvegliate/ })).toBeVisible();
  await go(page, "Cartelle");
  await expect(page.getByText("Dove l'assistente cerca i file nuovi e dove li mette")).toBeVisible();
  await expect(page.getByText("C:\\Users\\ada\\Downloads")).toBeVisible();
  await page.getByRole("button", { name: "Aggiungi cartella…" }).click();
  await page.getByRole("button", { name: "Salva" }).click();
  await expect(page.getByText("Cartelle salvate.")).toBeVisible();
  expect(await bridge.called("salva_cartelle")).toEqual({
    impostazioni: { sorgenti: saved.sorgenti, tutto_il_pc: false, destinazione: "C:\\Ordinati" },
  });
  await bridge.called("carica_impostazioni", 2);
  await go(page, "Dashboard");
  await expect(page.getByRole("button", { name: /^3 cartelle sorvegliate/ })).toBeVisible();

  // With the whole computer watched the counter shows one folder, whatever the sources.
  await go(page, "Cartelle");
  await page.getByRole("switch", { name: "Tutto il PC" }).click();
  await page.getByRole("button", { name: "Salva" }).click();
  await bridge.called("carica_impostazioni", 3);
  await go(page, "Dashboard");
  await expect(page.getByRole("button", { name: "1 cartella sorvegliata — apri le cartelle" })).toBeVisible();
});
