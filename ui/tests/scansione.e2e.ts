import { expect, test } from "./bridge";
import { errorText, FILES, fileRecord, PROFILE, toScan } from "./onboarding";

const PASSO_2 = "Passo 2: crea il piano con l'AI";

test("a scan is stored for the plan, which is built from the profile", async ({ bridge, page }) => {
  await toScan(bridge, page);
  await bridge.hold("build_plan");
  await page.getByRole("button", { name: "Scansiona il PC" }).click();
  await expect(page.getByText("2 file personali trovati")).toBeVisible();
  expect(await bridge.calls("save_index")).toEqual([{ files: FILES }]);

  await page.getByRole("button", { name: PASSO_2 }).click();
  await expect(page.getByText("Sto creando il piano")).toBeVisible();
  await expect(page.getByText("L'AI sta creando il piano di velmasto… (può richiedere qualche minuto)")).toBeVisible();
  expect(await bridge.calls("build_plan")).toEqual([{ profile: PROFILE }]);
  await bridge.release("build_plan");
  await expect(page.getByRole("heading", { name: "Il piano di velmasto" })).toBeVisible();
});

const CONTI: [number, string | null][] = [
  [0, null],
  [1, "1 file personale trovato"],
  [3, "3 file personali trovati"],
];
for (const [n, testo] of CONTI) {
  test(`a scan finding ${n} files`, async ({ bridge, page }) => {
    const files = Array.from({ length: n }, (_, i) => fileRecord(`C:\\In\\f${i}.txt`));
    await toScan(bridge, page, { scan_ambito: { ok: files } });
    await page.getByRole("button", { name: "Scansiona il PC" }).click();
    await expect.poll(async () => (await bridge.calls("save_index")).length).toBe(1);
    await expect(page.getByRole("button", { name: "Scansiona il PC" })).toBeEnabled();
    if (testo === null) {
      await expect(page.getByText(/file personal[ei] trovat/)).toHaveCount(0);
      await expect(page.getByRole("button", { name: PASSO_2 })).toHaveCount(0);
    } else {
      await expect(page.getByText(testo, { exact: true })).toBeVisible();
      await expect(page.getByRole("button", { name: PASSO_2 })).toBeEnabled();
    }
  });
}

test("a scan that cannot be stored offers no plan from the older one", async ({ bridge, page }) => {
  const errore = "No space left on device (os error 28)";
  await toScan(bridge, page, { save_index: [{ ok: "index.json" }, { err: errore }] });
  const scansiona = page.getByRole("button", { name: "Scansiona il PC" });
  await scansiona.click();
  await expect(page.getByRole("button", { name: PASSO_2 })).toBeVisible();

  await bridge.set("scan_ambito", { ok: [...FILES, fileRecord("C:\\In\\nuovo.txt")] });
  await scansiona.click();
  await expect(errorText(page)).toHaveText(errore);
  await expect(page.getByText("3 file personali trovati")).toBeVisible();
  await expect(page.getByRole("button", { name: PASSO_2 })).toHaveCount(0);
});

test("an error stays until the next scan starts; the new scan replaces the files", async ({ bridge, page }) => {
  await toScan(bridge, page, { scan_ambito: [{ ok: FILES }, { err: "Impostazioni non configurate: manca la cartella di destinazione." }] });
  const scansiona = page.getByRole("button", { name: "Scansiona il PC" });
  await scansiona.click();
  await expect(page.getByText("2 file personali trovati")).toBeVisible();
  await scansiona.click();
  await expect(errorText(page)).toHaveText("Impostazioni non configurate: manca la cartella di destinazione.");
  // The earlier scan stays and so does its stored index.
  await expect(page.getByRole("button", { name: PASSO_2 })).toBeVisible();

  await bridge.set("scan_ambito", { ok: [fileRecord("C:\\In\\solo.txt")] });
  await bridge.hold("scan_ambito");
  await scansiona.click();
  await expect(page.getByRole("alert")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Scansione in corso…" })).toBeDisabled();
  await expect(page.getByRole("button", { name: PASSO_2 })).toBeDisabled();
  await bridge.release("scan_ambito");
  await expect(page.getByText("1 file personale trovato")).toBeVisible();
});

test("a failed plan goes back to the scan with its text and the files found", async ({ bridge, page }) => {
  const errore = "Velmasto già in corso, riprova tra poco.";
  await toScan(bridge, page, { build_plan: { err: errore } });
  await page.getByRole("button", { name: "Scansiona il PC" }).click();
  await page.getByRole("button", { name: PASSO_2 }).click();
  await expect(errorText(page)).toHaveText(errore);
  await expect(page.getByText("2 file personali trovati")).toBeVisible();
  await expect(page.getByRole("button", { name: PASSO_2 })).toBeEnabled();
});
