import { expect, test } from "./bridge";
import { errorText, toDone } from "./onboarding";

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
