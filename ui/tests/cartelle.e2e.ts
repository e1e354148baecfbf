import { expect, SETTINGS_EMPTY, test } from "./bridge";
import { errorText, READY, SETTINGS, toFolders } from "./onboarding";

const PICKER = "plugin:dialog|open";

test("the form checks the destination first, then the sources", async ({ bridge, page }) => {
  await toFolders(bridge, page, { carica_impostazioni: { ok: SETTINGS_EMPTY }, [PICKER]: { ok: "D:\\Ordinati" } });
  await expect(page.getByText("PASSO 2 DI 3")).toBeVisible();
  await expect(page.getByText("(nessuna scelta)")).toBeVisible();
  const avanti = page.getByRole("button", { name: "Avanti" });
  await avanti.click();
  await expect(errorText(page)).toHaveText("Scegli una cartella di destinazione.");

  await page.getByRole("button", { name: "Scegli destinazione…" }).click();
  await expect(page.getByTestId("destinazione")).toHaveText("D:\\Ordinati");
  await avanti.click();
  await expect(errorText(page)).toHaveText("Aggiungi almeno una cartella sorgente, oppure scegli «Tutto il PC».");
  expect(await bridge.calls("salva_cartelle")).toEqual([]);
  expect(await bridge.calls(PICKER)).toEqual([{ options: { directory: true, multiple: false } }]);
});

test("the picker adds each folder once; a cancel or a failure changes nothing", async ({ bridge, page }) => {
  await toFolders(bridge, page, {
    carica_impostazioni: { ok: { ...SETTINGS_EMPTY, destinazione: "D:\\Ordinati" } },
    [PICKER]: [
      { ok: "C:\\Download" },
      { ok: "C:\\Download" },
      { ok: null },
      { err: "il selettore non risponde" },
      { ok: "C:\\Scrivania" },
      { ok: null },
    ],
  });
  const aggiungi = page.getByRole("button", { name: "Aggiungi cartella…" });
  const righe = page.getByRole("listitem");
  for (let i = 0; i < 5; i++) await aggiungi.click();
  await expect(righe).toHaveText(["C:\\Download", "C:\\Scrivania"]);
  await page.getByRole("button", { name: "Scegli destinazione…" }).click();
  await expect(page.getByTestId("destinazione")).toHaveText("D:\\Ordinati");

  await righe.filter({ hasText: "C:\\Download" }).getByRole("button", { name: "Rimuovi" }).click();
  await expect(righe).toHaveText(["C:\\Scrivania"]);
  await page.getByRole("button", { name: "Avanti" }).click();
  await expect(page.getByText("Tutto pronto")).toBeVisible();
  expect(await bridge.calls("salva_cartelle")).toEqual([
    { impostazioni: { sorgenti: ["C:\\Scrivania"], tutto_il_pc: false, destinazione: "D:\\Ordinati" } },
  ]);
  await expect(page.getByText("Cartelle salvate.")).toHaveCount(0);
});

test("the whole computer hides the sources, keeps them and saves them", async ({ bridge, page }) => {
  await toFolders(bridge, page);
  const tutto = page.getByRole("switch", { name: "Tutto il PC" });
  await expect(page.getByText("Esclude sempre le cartelle di sistema")).toBeVisible();
  await tutto.click();
  await expect(page.getByText("Cartelle da sorvegliare")).toHaveCount(0);
  await tutto.click();
  await expect(page.getByRole("listitem")).toHaveText(SETTINGS.sorgenti);
  await tutto.click();
  await page.getByRole("button", { name: "Avanti" }).click();
  await expect(page.getByText("Tutto pronto")).toBeVisible();
  expect(await bridge.calls("salva_cartelle")).toEqual([
    { impostazioni: { sorgenti: SETTINGS.sorgenti, tutto_il_pc: true, destinazione: SETTINGS.destinazione } },
  ]);
});

test("a refusal of the program is shown and the choices stay", async ({ bridge, page }) => {
  const rifiuto = "La destinazione non può stare dentro una cartella sorgente: «C:\\Users\\ada\\Downloads».";
  await toFolders(bridge, page, { salva_cartelle: { err: rifiuto } });
  await page.getByRole("button", { name: "Avanti" }).click();
  await expect(errorText(page)).toHaveText(rifiuto);
  await expect(page.getByRole("listitem")).toHaveText(SETTINGS.sorgenti);
  await expect(page.getByText("Dove deve lavorare l'assistente?")).toBeVisible();
});

test("the folders section saves with a toast and reads the settings again", async ({ bridge, page }) => {
  await bridge.open({ ...READY, onboarding_completo: { ok: true } });
  await page.getByRole("button", { name: "Cartelle", exact: true }).click();
  await expect(page.getByText("Dove l'assistente cerca i file nuovi e dove li mette")).toBeVisible();
  await expect(page.getByText("PASSO 2 DI 3")).toHaveCount(0);
  await page.getByRole("button", { name: "Salva" }).click();
  await expect(page.getByText("Cartelle salvate.")).toBeVisible();
  await expect.poll(async () => (await bridge.calls("carica_impostazioni")).length).toBe(2);
  await expect(page.getByRole("heading", { name: "Cartelle", exact: true })).toBeVisible();
});
