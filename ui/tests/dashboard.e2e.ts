import { expect, test } from "./bridge";
import { EMPTY_JOURNAL, EVERYDAY, go, SETTINGS_SET, sidebar } from "./quotidiano";

const LAST_RUN = {
  annullabile: true,
  ultimo: { id_run: "run-1700000000-0", spostati: 8, creato: 1_700_000_000 },
  totale_spostati: 41,
  ultimi_spostamenti: [
    { da: "C:\\Users\\ada\\Downloads\\fattura.pdf", a: "C:\\Ordinati\\Lavoro\\fattura.pdf", rinominato: false },
    { da: "C:\\Users\\ada\\Downloads\\gatto.jpg", a: "C:\\Ordinati\\Foto\\gatto.jpg", rinominato: false },
    { da: "C:\\Users\\ada\\Desktop\\tesi.docx", a: "C:\\Ordinati\\Scuola\\tesi.docx", rinominato: false },
    { da: "C:\\Users\\ada\\Desktop\\voti.xlsx", a: "C:\\Ordinati\\Scuola\\voti.xlsx", rinominato: false },
    { da: "C:\\Users\\ada\\Downloads\\mare.png", a: "C:\\Ordinati\\Foto\\mare.png", rinominato: true },
  ],
  ultime_cartelle_create: ["C:\\Ordinati\\Scuola"],
};

test("every visit to the dashboard runs a pass and reads the journal again", async ({ bridge, page }) => {
  await bridge.open(
    { ...EVERYDAY, esegui_incrementale: [{ ok: { spostati: 2, falliti: [], id_run: "run-1-0" } }, { ok: { spostati: 0, falliti: [], id_run: "run-2-1" } }] },
    ["esegui_incrementale"],
  );
  await expect(page.getByRole("heading", { name: "Dashboard" })).toBeVisible();
  await expect(page.getByText("Sto controllando i file nuovi…")).toBeVisible();
  await expect(page.getByRole("button", { name: "Controllo in corso…" })).toBeDisabled();
  // The journal is read while the pass runs, not after it.
  expect(await bridge.called("stato_diario")).toEqual({});
  expect(await bridge.called("esegui_incrementale")).toEqual({});
  await bridge.release("esegui_incrementale");
  await expect(page.getByText("Appena sistemati 2 file nuovi.")).toBeVisible();
  await bridge.called("stato_diario", 2);
  await expect(page.getByRole("button", { name: "Velmasta adesso" })).toBeEnabled();

  await go(page, "Storico");
  await expect(page.getByRole("heading", { name: "Storico" })).toBeVisible();
  await go(page, "Dashboard");
  await bridge.called("esegui_incrementale", 2);
  await expect(page.getByText("Nessun file nuovo da sistemare.")).toBeVisible();

  await page.getByRole("button", { name: "Velmasta adesso" }).click();
  await bridge.called("esegui_incrementale", 3);
});

test("the last run, its undo and the counters", async ({ bridge, page }) => {
  await bridge.open({
    ...EVERYDAY,
    stato_diario: [{ ok: LAST_RUN }, { ok: LAST_RUN }, { ok: EMPTY_JOURNAL }],
    annulla_ultimo: { ok: { ripristinati: 7, conflitti: [{ file: "C:\\Users\\ada\\Downloads\\mare.png", motivo: "esiste già" }] } },
  });
  const card = page.getByRole("region", { name: "Ultimo velmasto" });
  await expect(page.getByText("…e altri 3 file.")).toBeVisible();
  await expect(card.getByText("→")).toHaveCount(5);
  await expect(card.getByText("tesi.docx")).toBeVisible();
  await expect(card.getByText(" nuova")).toHaveCount(2);
  await expect(page.getByRole("button", { name: "41 file sistemati in totale — apri lo storico completo" })).toBeVisible();
  await expect(page.getByRole("button", { name: "8 nell'ultimo giro — apri il dettaglio dell'ultimo giro" })).toHaveAttribute(
    "title",
    "Apri il dettaglio dell'ultimo giro",
  );
  await expect(page.getByRole("button", { name: "2 cartelle sorvegliate — apri le cartelle" })).toBeVisible();

  await page.getByRole("button", { name: "Annulla" }).click();
  await expect(page.getByText("Ripristinati 7 file. 1 conflitto.")).toBeVisible();
  expect(await bridge.calls("annulla_ultimo")).toEqual([{}]);
  // Read again after the undo: the journal is empty now.
  await expect(page.getByText("Ultimo velmasto")).toHaveCount(0);
  await expect(page.getByRole("button", { name: /^0 file sistemati in totale/ })).toBeVisible();

  // A new pass clears the undo's outcome.
  await page.getByRole("button", { name: "Velmasta adesso" }).click();
  await expect(page.getByText("Ripristinati 7 file. 1 conflitto.")).toHaveCount(0);

  await page.getByRole("button", { name: /^2 cartelle sorvegliate/ }).click();
  await expect(page.getByRole("heading", { name: "Cartelle", exact: true })).toBeVisible();
});

test("a failed pass, an undo that is not allowed and the unplaced extensions", async ({ bridge, page }) => {
  await bridge.open({
    ...EVERYDAY,
    stato_autostart: { ok: false },
    stato_diario: { ok: { ...LAST_RUN, annullabile: false, ultimo: { ...LAST_RUN.ultimo, spostati: 6 } } },
    esegui_incrementale: { err: "Impostazioni non configurate: manca la cartella di destinazione." },
    estensioni_non_sistemate: { ok: ["xyz"] },
  });
  await expect(page.getByRole("alert")).toContainText("Qualcosa non è andato");
  await expect(page.getByRole("alert")).toContainText("Impostazioni non configurate: manca la cartella di destinazione.");
  await expect(page.getByText("C'è un tipo di file che non so ancora sistemare")).toBeVisible();
  await expect(page.getByText(".xyz — questi file restano dove sono, non li sposto e non li perdo.")).toBeVisible();
  await expect(page.getByText("…e un altro file.")).toBeVisible();
  await expect(page.getByRole("button", { name: "Annulla" })).toBeDisabled();
  await expect(page.getByText("L'assistente è in pausa")).toBeVisible();
  await expect(sidebar(page).getByText("In pausa")).toBeVisible();
  await expect(page.getByText("Nessun file nuovo da sistemare.")).toBeVisible();

  // The next pass clears the box first; a failed list of extensions only hides the notice.
  await bridge.set("esegui_incrementale", { ok: { spostati: 1, falliti: [], id_run: "r" } });
  await bridge.set("estensioni_non_sistemate", { err: "illeggibile" });
  await page.getByRole("button", { name: "Velmasta adesso" }).click();
  await expect(page.getByText("Appena sistemati 1 file nuovi.")).toBeVisible();
  await expect(page.getByRole("alert")).toHaveCount(0);
  await expect(page.getByText("C'è un tipo di file che non so ancora sistemare")).toHaveCount(0);
});

test("the sidebar shows the state, the version and the maker's site", async ({ bridge, page }) => {
  await bridge.open({ ...EVERYDAY, "plugin:app|version": { ok: "2.4.1" }, apri_sito_quorlex: { err: "nessun browser" } });
  const barra = sidebar(page);
  await expect(barra.getByText("Attivo", { exact: true })).toBeVisible();
  await expect(barra.getByText("Velmasta 2.4.1")).toBeVisible();
  await expect(barra.getByText("Powered by Quorlex")).toBeVisible();
  await expect(barra.getByRole("button", { name: "Dashboard" })).toHaveAttribute("aria-current", "page");
  await barra.getByRole("button", { name: "https://velmasta.app", exact: true }).click();
  expect(await bridge.called("apri_sito_quorlex")).toEqual({});
  for (const [label, heading] of [
    ["Storico", "Storico"],
    ["Cerca file", "Cerca file"],
    ["Cartelle", "Cartelle"],
    ["Impostazioni", "Impostazioni"],
  ] as const) {
    await go(page, label);
    await expect(page.getByRole("heading", { name: heading, exact: true })).toBeVisible();
    await expect(barra.getByRole("button", { name: label })).toHaveAttribute("aria-current", "page");
  }
});

test("the watched folders counter follows what the folders section saved", async ({ bridge, page }) => {
  const saved = { ...SETTINGS_SET, sorgenti: [...SETTINGS_SET.sorgenti, "D:\\Scansioni"] };
  await bridge.open({
    ...EVERYDAY,
    carica_impostazioni: [{ ok: SETTINGS_SET }, { ok: saved }, { ok: { ...saved, tutto_il_pc: true } }],
    "plugin:dialog|open": { ok: "D:\\Scansioni" },
    salva_cartelle: { ok: "C:\\dati\\impostazioni.json" },
  });
  await expect(page.getByRole("button", { name: /^2 cartelle sorvegliate/ })).toBeVisible();
  await go(page, "Cartelle");
  await page.getByRole("button", { name: "Aggiungi cartella…" }).click();
  await page.getByRole("button", { name: "Salva" }).click();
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
