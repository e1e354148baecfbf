import { expect, test } from "./bridge";
import { EVERYDAY, FRESH_INDEX, go, NOW } from "./quotidiano";

function hit(name: string, categoria = "documenti") {
  return { path: `C:\\Users\\ada\\Documenti\\${name}`, name, extension: "pdf", size: 10, modified: NOW, categoria };
}

// The section with the page's clock paused at NOW + 60 s: timers, and the stub's answers, run
// only when the test lets time pass.
async function openPaused({ bridge, page }: { bridge: import("./bridge").Bridge; page: import("@playwright/test").Page }) {
  await page.clock.install({ time: NOW * 1000 });
  await bridge.open({ ...EVERYDAY, cerca_file: { ok: [hit("fattura.pdf")] } });
  await go(page, "Cerca file");
  await expect(page.getByText(/^Indice: 1234 file/)).toBeVisible();
  await page.clock.pauseAt((NOW + 60) * 1000);
  return page.getByPlaceholder("Cerca tra i tuoi file (nome o cartella)…");
}

test("a burst of keystrokes sends one search 150 ms after the last, as typed", async ({ bridge, page }) => {
  const field = await openPaused({ bridge, page });
  await expect(field).toBeFocused();
  await expect(page.getByText("Scrivi qualcosa per cercare tra i tuoi file.")).toBeVisible();
  for (const key of [" ", "f", "a"]) {
    await field.press(key === " " ? "Space" : key);
    await page.clock.runFor(100);
  }
  await page.clock.runFor(49);
  expect(await bridge.calls("cerca_file")).toEqual([]);
  await page.clock.runFor(1);
  expect(await bridge.calls("cerca_file")).toEqual([
    { query: " fa", filtri: { categorie: [], data_da: null, data_a: null } },
  ]);
  await page.clock.runFor(1);
  await expect(page.getByText("fattura.pdf", { exact: true })).toBeVisible();
  await expect(page.getByText("C:\\Users\\ada\\Documenti\\fattura.pdf")).toBeVisible();

  // Chips add in the order chosen and the period sets only the lower bound.
  await page.getByRole("button", { name: "video" }).click();
  await page.getByRole("button", { name: "immagini" }).click();
  await page.clock.runFor(150);
  await page.clock.resume();
  await page.getByRole("combobox", { name: "Periodo" }).selectOption({ label: "Ultima settimana" });
  await expect.poll(async () => (await bridge.calls("cerca_file")).length).toBe(3);
  const [, chips, period] = await bridge.calls("cerca_file");
  expect(chips).toEqual({ query: " fa", filtri: { categorie: ["video", "immagini"], data_da: null, data_a: null } });
  const sent = period!.filtri as { data_da: number; data_a: null };
  expect(sent.data_a).toBeNull();
  // The page's clock stands a little past NOW + 60 s.
  expect(sent.data_da - (NOW + 60 - 604_800)).toBeGreaterThanOrEqual(0);
  expect(sent.data_da - (NOW + 60 - 604_800)).toBeLessThan(30);

  // A blank query sends nothing and empties the list, whatever the filters.
  await field.fill("   ");
  await expect(page.getByText("Scrivi qualcosa per cercare tra i tuoi file.")).toBeVisible();
  await page.getByRole("button", { name: "audio" }).click();
  await page.clock.runFor(1000);
  expect(await bridge.calls("cerca_file")).toHaveLength(3);
});

test("results stay while the next search runs, and an empty answer says so", async ({ bridge, page }) => {
  const field = await openPaused({ bridge, page });
  await field.fill("fattura");
  await page.clock.runFor(151);
  await expect(page.getByText("fattura.pdf", { exact: true })).toBeVisible();
  await bridge.set("cerca_file", { ok: [] });
  await bridge.hold("cerca_file");
  await field.fill("fatturaz");
  await page.clock.runFor(151);
  await bridge.called("cerca_file", 2);
  await expect(page.getByText("fattura.pdf", { exact: true })).toBeVisible();
  await bridge.release("cerca_file");
  await page.clock.runFor(1);
  await expect(page.getByText("Nessun file trovato.")).toBeVisible();
  await bridge.hold("cerca_file");
  await field.fill("fatturazz");
  await page.clock.runFor(151);
  await expect(page.getByText("Sto cercando…")).toBeVisible();

  // Leaving the section cancels the search still waiting for its timer.
  await field.fill("altro");
  await go(page, "Storico");
  await page.clock.runFor(1000);
  expect(await bridge.calls("cerca_file")).toHaveLength(3);
});

test("a hit whose name holds markup is shown as text", async ({ bridge, page }) => {
  const name = '<img src=x onerror="document.title=\'preso\'"><b>relazione</b>.pdf';
  await bridge.open({ ...EVERYDAY, cerca_file: { ok: [hit(name)] } });
  await go(page, "Cerca file");
  await page.getByPlaceholder("Cerca tra i tuoi file (nome o cartella)…").fill("relazione");
  await expect(page.getByText(name, { exact: true })).toBeVisible();
  await expect(page.getByRole("list", { name: "Risultati" }).locator("img, b")).toHaveCount(0);
  expect(await page.title()).toBe("Velmasta");

  await page.getByRole("button", { name: "Apri cartella" }).click();
  expect(await bridge.called("rivela_in_cartella")).toEqual({ path: `C:\\Users\\ada\\Documenti\\${name}` });
  await bridge.set("apri_file", { err: "File non più presente in questa posizione (indice datato — prova ad Aggiornare)." });
  await page.getByRole("button", { name: "Apri", exact: true }).click();
  await expect(page.getByRole("alert")).toContainText("indice datato — prova ad Aggiornare");
});

for (const { caso, stato, rebuilt } of [
  { caso: "a stale, idle index is rebuilt", stato: { ...FRESH_INDEX, datato: true }, rebuilt: true },
  {
    caso: "an index being rebuilt is left alone",
    stato: { ...FRESH_INDEX, aggiornato_il: null, datato: true, in_aggiornamento: true },
    rebuilt: false,
  },
  { caso: "a fresh index is left alone", stato: FRESH_INDEX, rebuilt: false },
]) {
  test(`on opening the search, ${caso}`, async ({ bridge, page }) => {
    await page.clock.setFixedTime(NOW * 1000);
    await bridge.open(
      { ...EVERYDAY, stato_indice_ricerca: [{ ok: stato }, { ok: { ...FRESH_INDEX, conteggio: 99 } }] },
      ["aggiorna_indice_ricerca"],
    );
    await go(page, "Cerca file");
    const bar = page.getByText(/^Indice: /);
    await expect(bar).toBeVisible();
    expect((await bridge.calls("aggiorna_indice_ricerca")).length).toBe(rebuilt ? 1 : 0);
    if (stato.in_aggiornamento) {
      await expect(bar).toHaveText("Indice: 1234 file · aggiornato mai · aggiornamento in corso…");
      await expect(page.getByRole("button", { name: "Aggiorna" })).toBeDisabled();
      return;
    }
    await expect(page.getByRole("button", { name: "Aggiorna" })).toBeEnabled();
    if (!rebuilt) return;
    // The bar stays as it was until the rebuild ends and the state is read again.
    await expect(bar).toHaveText("Indice: 1234 file · aggiornato 2 h fa");
    await bridge.release("aggiorna_indice_ricerca");
    await expect(bar).toHaveText(/^Indice: 99 file · aggiornato /);
  });
}

test("a rebuild asked for while one runs shows the program's refusal", async ({ bridge, page }) => {
  await bridge.open({ ...EVERYDAY, aggiorna_indice_ricerca: { err: "Aggiornamento indice già in corso." } });
  await go(page, "Cerca file");
  await page.getByRole("button", { name: "Aggiorna" }).click();
  await expect(page.getByRole("alert")).toContainText("Aggiornamento indice già in corso.");
});
