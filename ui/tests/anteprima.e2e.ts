import { expect, test } from "./bridge";
import { errorText, plan, PLAN, toPreview } from "./onboarding";

const MARKUP = "<img src=x onerror=window.__pwned=1>.pdf";

test("the plan shows as a folder tree", async ({ bridge, page }) => {
  const piano = plan(
    [
      ["C:\\In\\a.pdf", "Lavoro/Fatture", "fattura di marzo"],
      ["C:\\In\\b.pdf", "Lavoro/Fatture"],
      [`C:\\In\\${MARKUP}`, "Lavoro/Fatture", "<b>grassetto</b>"],
      ["C:\\In\\senza.txt", ""],
      ["C:\\In\\barre.txt", "///"],
      ["/home/ada/c.txt", "Foto\\2024/Mare"],
    ],
    ["Lavoro", "Lavoro/Fatture", "Foto\\2024/Mare", "Altro", "Vuota"],
  );
  await toPreview(bridge, page, { build_plan: { ok: piano } });
  await expect(page.getByText("6 file in 5 cartelle", { exact: true })).toBeVisible();

  const lavoro = page.getByRole("button", { name: /^Lavoro/ });
  await expect(lavoro).toHaveText("Lavoro1 cartella, 0 file");
  await expect(lavoro).toHaveAttribute("aria-expanded", "true");
  const fatture = page.getByRole("button", { name: /^Fatture/ });
  await expect(fatture).toHaveText("Fatture0 cartelle, 3 file");
  await expect(fatture).toHaveAttribute("aria-expanded", "false");
  await expect(page.getByRole("button", { name: /^Foto\\2024/ })).toHaveText("Foto\\20241 cartella, 0 file");
  await expect(page.getByText("senza.txt")).toHaveCount(0);
  await expect(page.getByText("barre.txt")).toHaveCount(0);

  await fatture.click();
  const riga = page.getByTitle(`da: C:\\In\\${MARKUP}`);
  await expect(riga).toHaveText(`${MARKUP}<b>grassetto</b>`);
  await expect(page.getByTitle("da: C:\\In\\a.pdf")).toHaveText("a.pdffattura di marzo");
  await expect(page.locator("img")).toHaveCount(0);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();

  await lavoro.click();
  await expect(fatture).toHaveCount(0);
});

test("saving the plan shows where it went; a failure shows its text", async ({ bridge, page }) => {
  await toPreview(bridge, page, {
    save_plan: [{ err: "Permission denied (os error 13)" }, { ok: "C:\\Dati\\plan.json" }],
  });
  const salva = page.getByRole("button", { name: "Salva il piano" });
  await salva.click();
  await expect(errorText(page)).toHaveText("Permission denied (os error 13)");
  await bridge.hold("save_plan");
  await salva.click();
  await expect(page.getByRole("button", { name: "Salvataggio…" })).toBeDisabled();
  await expect(page.getByRole("alert")).toHaveCount(0);
  await bridge.release("save_plan");
  await expect(page.getByText("Piano salvato in: C:\\Dati\\plan.json", { exact: true })).toBeVisible();
  expect(await bridge.calls("save_plan")).toEqual([{ plan: PLAN }, { plan: PLAN }]);
});

test("running the plan waits, then shows the result", async ({ bridge, page }) => {
  await toPreview(bridge, page);
  await bridge.hold("esegui_piano");
  await page.getByRole("button", { name: "Sistema i file" }).click();
  await expect(page.getByText("Sto spostando i file")).toBeVisible();
  await expect(page.getByText("Non chiudere l'app.")).toBeVisible();
  await bridge.release("esegui_piano");
  await expect(page.getByText("Velmasto completato")).toBeVisible();
});

test("a failed run goes back to the plan with its text", async ({ bridge, page }) => {
  await toPreview(bridge, page, { esegui_piano: { err: "Nessuna destinazione impostata." } });
  await page.getByRole("button", { name: "Sistema i file" }).click();
  await expect(errorText(page)).toHaveText("Nessuna destinazione impostata.");
  await expect(page.getByRole("button", { name: "Sistema i file" })).toBeEnabled();
});
