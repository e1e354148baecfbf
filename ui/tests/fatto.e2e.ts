import { expect, test } from "./bridge";
import { errorText, READY, toDone } from "./onboarding";

const esito = (spostati: number, falliti: { path: string; errore: string }[] = []) => ({
  ok: { spostati, falliti, id_run: "run-1700000000-0" },
});

test("the result lists what could not be moved", async ({ bridge, page }) => {
  await toDone(bridge, page, {
    esegui_piano: esito(5, [
      { path: "C:\\In\\<script>alert(1)</script>.doc", errore: "in uso da un altro programma" },
      { path: "C:\\In\\b.txt", errore: "nome già preso" },
    ]),
  });
  await expect(page.getByText("5 file spostati.", { exact: true })).toBeVisible();
  await page.getByText("2 non spostati", { exact: true }).click();
  await expect(page.getByRole("listitem")).toHaveText([
    "C:\\In\\<script>alert(1)</script>.doc — in uso da un altro programma",
    "C:\\In\\b.txt — nome già preso",
  ]);
});

test("one file moved and none failed", async ({ bridge, page }) => {
  await toDone(bridge, page, { esegui_piano: esito(1) });
  await expect(page.getByText("1 file spostato.", { exact: true })).toBeVisible();
  await expect(page.getByText(/non spostat/)).toHaveCount(0);
});

test("the run can be undone once", async ({ bridge, page }) => {
  await toDone(bridge, page, {
    annulla_ultimo: { ok: { ripristinati: 3, conflitti: [{ file: "C:\\In\\b.txt", motivo: "esiste già" }] } },
  });
  const annulla = page.getByRole("button", { name: "Annulla il velmasto" });
  await bridge.hold("annulla_ultimo");
  await annulla.click();
  await expect(annulla).toBeDisabled();
  await bridge.release("annulla_ultimo");
  await expect(page.getByText("Ripristinati 3 file. 1 conflitto.", { exact: true })).toBeVisible();
  await expect(annulla).toBeDisabled();
  expect(await bridge.calls("annulla_ultimo")).toEqual([{}]);
});

test("a failed undo shows its text and can be tried again", async ({ bridge, page }) => {
  await toDone(bridge, page, {
    annulla_ultimo: [{ err: "Velmasto in corso, attendi il termine prima di annullare." }, { ok: { ripristinati: 1, conflitti: [] } }],
  });
  const annulla = page.getByRole("button", { name: "Annulla il velmasto" });
  await annulla.click();
  await expect(errorText(page)).toHaveText("Velmasto in corso, attendi il termine prima di annullare.");
  await annulla.click();
  await expect(page.getByText("Ripristinato 1 file.", { exact: true })).toBeVisible();
  await expect(page.getByRole("alert")).toHaveCount(0);
});

test("a second onboarding in the same start shows its own plan and run", async ({ bridge, page }) => {
  // The completion answer comes only after the first run, and opens the everyday frame.
  await bridge.open({ ...READY, onboarding_completo: { ok: true }, save_profile: { ok: "profile.json" } }, [
    "onboarding_completo",
  ]);
  await page.getByRole("button", { name: "Usa il profilo salvato" }).click();
  await page.getByRole("button", { name: "Avanti" }).click();
  await page.getByRole("button", { name: "Inizia a velmastare" }).click();
  await page.getByRole("button", { name: "Scansiona il PC" }).click();
  await page.getByRole("button", { name: "Passo 2: crea il piano con l'AI" }).click();
  await page.getByRole("button", { name: "Salva il piano" }).click();
  await expect(page.getByText(/^Piano salvato in: /)).toBeVisible();
  await page.getByRole("button", { name: "Sistema i file" }).click();
  await page.getByRole("button", { name: "Annulla il velmasto" }).click();
  await expect(page.getByText("Ripristinati 2 file.")).toBeVisible();

  await bridge.release("onboarding_completo");
  await page.getByRole("button", { name: "Impostazioni", exact: true }).click();
  await page.getByRole("button", { name: "Apri" }).click();
  for (let i = 1; i < 10; i++) await page.getByRole("button", { name: "Avanti" }).click();
  await page.getByRole("button", { name: "Fine" }).click();
  await page.getByRole("button", { name: "Avanti" }).click();
  await page.getByRole("button", { name: "Inizia a velmastare" }).click();
  await page.getByRole("button", { name: "Passo 2: crea il piano con l'AI" }).click();
  await expect(page.getByRole("heading", { name: "Il piano di velmasto" })).toBeVisible();
  await expect(page.getByText(/^Piano salvato in: /)).toHaveCount(0);
  await page.getByRole("button", { name: "Sistema i file" }).click();
  await expect(page.getByText("Velmasto completato")).toBeVisible();
  await expect(page.getByRole("button", { name: "Annulla il velmasto" })).toBeEnabled();
  await expect(page.getByText(/^Ripristinat/)).toHaveCount(0);
  expect(await bridge.calls("esegui_piano")).toHaveLength(2);
});
