import { expect, test } from "./bridge";
import { EVERYDAY, go, NOW } from "./quotidiano";

const NEWER = {
  id_run: "run-2",
  creato: NOW,
  destinazione_root: "C:\\Ordinati",
  spostamenti: [
    { da: "C:\\Users\\ada\\Downloads\\Fattura.pdf", a: "C:\\Ordinati\\Lavoro\\2023\\Fattura.pdf", rinominato: false },
    { da: "C:\\Users\\ada\\Desktop\\nota.txt", a: "C:\\Ordinati\\nota (1).txt", rinominato: true },
  ],
  cartelle_create: ["C:\\Ordinati\\Lavoro", "C:\\Ordinati\\Lavoro\\2023"],
};
const OLDER = {
  id_run: "run-1",
  creato: NOW - 86400,
  destinazione_root: "C:\\Ordinati",
  spostamenti: [{ da: "C:\\Users\\ada\\Downloads\\gatto.jpg", a: "C:\\Ordinati\\Foto\\gatto.jpg", rinominato: false }],
  cartelle_create: [],
};

const runHead = (page: import("@playwright/test").Page, n: number) => page.locator("button[aria-expanded]").nth(n);

test("the history lists the runs newest first with only the newest open", async ({ bridge, page }) => {
  await bridge.open({ ...EVERYDAY, storico_movimenti: { ok: [NEWER, OLDER] } });
  await go(page, "Storico");
  await expect(page.getByText("3 file in 2 giri.")).toBeVisible();
  await expect(runHead(page, 0)).toHaveAttribute("aria-expanded", "true");
  await expect(runHead(page, 0)).toContainText("2 file");
  await expect(runHead(page, 0)).toContainText("2 cartelle nuove");
  await expect(runHead(page, 1)).toHaveAttribute("aria-expanded", "false");
  await expect(page.getByText("Lavoro\\2023", { exact: true })).toBeVisible();
  await expect(page.getByText("(la cartella principale) · rinominato per non sovrascrivere")).toBeVisible();
  await expect(page.getByText("gatto.jpg")).toHaveCount(0);

  // Where the file was put is what opens.
  await page.getByRole("button", { name: "Apri cartella" }).first().click();
  expect(await bridge.called("rivela_in_cartella")).toEqual({ path: "C:\\Ordinati\\Lavoro\\2023\\Fattura.pdf" });
  await bridge.set("apri_file", { err: "File non più presente in questa posizione (indice datato — prova ad Aggiornare)." });
  await page.getByRole("button", { name: "Apri", exact: true }).nth(1).click();
  expect(await bridge.called("apri_file")).toEqual({ path: "C:\\Ordinati\\nota (1).txt" });
  await expect(page.getByRole("alert")).toContainText(
    "File non più presente in questa posizione (indice datato — prova ad Aggiornare).",
  );
  // The next action clears the box first.
  await page.getByRole("button", { name: "Apri cartella" }).first().click();
  await expect(page.getByRole("alert")).toHaveCount(0);

  // The filter matches the old and the new path regardless of case; the title's count ignores it.
  const filter = page.getByPlaceholder("Cerca un file fra quelli sistemati…");
  await runHead(page, 1).click();
  await filter.fill("DOWNLOADS");
  await expect(runHead(page, 0)).toContainText("1 file");
  await expect(page.getByText("gatto.jpg")).toBeVisible();
  await expect(page.getByText("nota (1).txt")).toHaveCount(0);
  await expect(page.getByText("3 file in 2 giri.")).toBeVisible();
  await filter.fill("foto");
  await expect(page.locator("button[aria-expanded]")).toHaveCount(1);
  await filter.fill("introvabile");
  await expect(page.getByText("Nessun file con questo nome.")).toBeVisible();
  await expect(page.locator("button[aria-expanded]")).toHaveCount(0);
  await filter.fill("   ");
  await expect(page.locator("button[aria-expanded]")).toHaveCount(2);
  // Open and closed runs stay so while the filter changes.
  await expect(runHead(page, 1)).toHaveAttribute("aria-expanded", "true");
  expect(await bridge.calls("storico_movimenti")).toHaveLength(1);
});

test("the history's empty, single and unreadable journal", async ({ bridge, page }) => {
  await bridge.open({ ...EVERYDAY, storico_movimenti: [{ ok: [] }, { ok: [OLDER] }, { err: "Permesso negato" }] });
  await go(page, "Storico");
  await expect(page.getByText("Non è ancora stato sistemato niente.")).toBeVisible();
  await expect(
    page.getByText("Qui compariranno tutti i file che Velmasta sistema, giro per giro, con la data e dove sono finiti."),
  ).toBeVisible();
  await expect(page.getByPlaceholder("Cerca un file fra quelli sistemati…")).toHaveCount(0);

  await go(page, "Dashboard");
  await go(page, "Storico");
  await expect(page.getByText("1 file in un giro.")).toBeVisible();

  await go(page, "Dashboard");
  await go(page, "Storico");
  await expect(page.getByRole("alert")).toContainText("Permesso negato");
  await expect(page.getByText("Sto leggendo il diario…")).toBeVisible();
});
