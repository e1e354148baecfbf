// Rows with a very long name and path, at the window's default and minimum size: the texts are
// cut with an ellipsis and everything else of the row stays whole, visible and clickable.
import type { Locator, Page } from "@playwright/test";
import { expect, test, type Bridge } from "./bridge";
import { plan, toPreview } from "./onboarding";
import { EVERYDAY, FRESH_INDEX, go, NOW } from "./quotidiano";

// n characters of unit repeated, without blanks.
const lungo = (unit: string, n: number) => unit.repeat(Math.ceil(n / unit.length)).slice(0, n);

const NOME = lungo("relazione_trimestrale_", 296) + ".pdf";
const CARTELLA = lungo("Lavoro\\Clienti_del_2024\\", 299) + "z";
const RADICE = "C:\\Ordinati";
const PERCORSO = `${RADICE}\\${CARTELLA}\\${NOME}`;

const DIMENSIONI = [
  { width: 820, height: 580 },
  { width: 1000, height: 700 },
];

interface Riga {
  riga: Locator;
  // Parts that must show whole: inside the row, inside the window and every box that clips.
  interi: Locator[];
  // Texts that must be cut with an ellipsis, inside the row all the same.
  tagliati: Locator[];
}

interface Clic {
  bottone: Locator;
  effetto: () => Promise<void>;
}

interface Caso {
  schermata: string;
  apri: (bridge: Bridge, page: Page) => Promise<void>;
  righe: (page: Page) => Riga[];
  clic: (bridge: Bridge, page: Page) => Clic[];
}

async function raggiunge(bridge: Bridge, cmd: string, args: Record<string, unknown>) {
  expect(await bridge.called(cmd)).toEqual(args);
}

// "Apri" and "Apri cartella" of a row, each reaching the program with the file's path.
function azioni_file(bridge: Bridge, riga: Locator): Clic[] {
  return [
    { bottone: riga.getByRole("button", { name: "Apri", exact: true }), cmd: "apri_file" },
    { bottone: riga.getByRole("button", { name: "Apri cartella" }), cmd: "rivela_in_cartella" },
  ].map(({ bottone, cmd }) => ({ bottone, effetto: () => raggiunge(bridge, cmd, { path: PERCORSO }) }));
}

function riga_file(riga: Locator, testi: string[]): Riga {
  return {
    riga,
    interi: [riga.getByRole("button", { name: "Apri", exact: true }), riga.getByRole("button", { name: "Apri cartella" })],
    tagliati: testi.map((t) => riga.getByText(t, { exact: true })),
  };
}

// A short reason stays whole beside a long name; a long one is cut beside a short name.
const MOTIVO = lungo("scelta_dal_contenuto_", 300);
const PIANO = plan([
  [PERCORSO, CARTELLA, "una fattura"],
  [`${RADICE}\\b.pdf`, CARTELLA, MOTIVO],
]);

const CASI: Caso[] = [
  {
    schermata: "search",
    apri: async (bridge, page) => {
      await bridge.open({
        ...EVERYDAY,
        stato_indice_ricerca: { ok: FRESH_INDEX },
        cerca_file: { ok: [{ path: PERCORSO, name: NOME, extension: "pdf", size: 10, modified: NOW, categoria: "documenti" }] },
      });
      await go(page, "Cerca file");
      await page.getByPlaceholder("Cerca tra i tuoi file (nome o cartella)…").fill("relazione");
    },
    righe: (page) => [riga_file(page.getByRole("list", { name: "Risultati" }).getByRole("listitem"), [NOME, PERCORSO])],
    clic: (bridge, page) => azioni_file(bridge, page.getByRole("list", { name: "Risultati" }).getByRole("listitem")),
  },
  {
    schermata: "history",
    apri: async (bridge, page) => {
      const giro = {
        id_run: "run-1",
        creato: NOW,
        destinazione_root: RADICE,
        spostamenti: [{ da: `C:\\Users\\ada\\Downloads\\${NOME}`, a: PERCORSO, rinominato: false }],
        cartelle_create: [],
      };
      await bridge.open({ ...EVERYDAY, storico_movimenti: { ok: [giro] } });
      await go(page, "Storico");
    },
    righe: (page) => [riga_file(page.getByRole("main").getByRole("listitem"), [NOME, CARTELLA])],
    clic: (bridge, page) => azioni_file(bridge, page.getByRole("main").getByRole("listitem")),
  },
  {
    schermata: "plan preview",
    apri: (bridge, page) => toPreview(bridge, page, { build_plan: { ok: PIANO } }),
    righe: (page) => {
      const cartella = page.getByRole("button", { expanded: true });
      const file = page.getByTitle(`da: ${PERCORSO}`);
      const breve = page.getByTitle(`da: ${RADICE}\\b.pdf`);
      const pulsanti = page.getByRole("button", { name: "Sistema i file" }).locator("..");
      return [
        { riga: cartella, interi: [cartella.getByText("0 cartelle, 2 file")], tagliati: [cartella.getByText(CARTELLA)] },
        { riga: file, interi: [file.getByText("una fattura")], tagliati: [file.getByText(NOME)] },
        { riga: breve, interi: [breve.getByText("b.pdf")], tagliati: [breve.getByText(MOTIVO)] },
        {
          riga: pulsanti,
          interi: [pulsanti.getByRole("button", { name: "Sistema i file" }), pulsanti.getByRole("button", { name: "Salva il piano" })],
          tagliati: [],
        },
      ];
    },
    clic: (bridge, page) => [
      { bottone: page.getByRole("button", { name: "Salva il piano" }), effetto: () => raggiunge(bridge, "save_plan", { plan: PIANO }) },
      {
        bottone: page.getByRole("button", { expanded: true }),
        effetto: () => expect(page.getByTitle(`da: ${PERCORSO}`)).toHaveCount(0),
      },
      { bottone: page.getByRole("button", { name: "Sistema i file" }), effetto: () => raggiunge(bridge, "esegui_piano", { plan: PIANO }) },
    ],
  },
];

// The boxes that the part pokes out of: its row, the window, and each ancestor that clips.
async function sporge(parte: Locator, riga: Locator): Promise<string[]> {
  return riga.evaluate(
    (r, el) => {
      type Box = { left: number; top: number; right: number; bottom: number };
      const box = el.getBoundingClientRect();
      const fuori = (b: Box) =>
        box.left < b.left - 0.5 || box.top < b.top - 0.5 || box.right > b.right + 0.5 || box.bottom > b.bottom + 0.5;
      const scatole: [string, Box][] = [
        ["row", r.getBoundingClientRect()],
        ["window", { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }],
      ];
      for (let a = el.parentElement; a; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX !== "visible" || s.overflowY !== "visible") {
          scatole.push([`<${a.tagName.toLowerCase()} class="${a.className}">`, a.getBoundingClientRect()]);
        }
      }
      return scatole.filter(([, b]) => fuori(b)).map(([nome]) => nome);
    },
    await parte.elementHandle(),
  );
}

function misura(parte: Locator) {
  return parte.evaluate((el) => ({
    cut: el.scrollWidth > el.clientWidth,
    textOverflow: getComputedStyle(el).textOverflow,
  }));
}

for (const dimensione of DIMENSIONI) {
  for (const caso of CASI) {
    test(`${caso.schermata} at ${dimensione.width} x ${dimensione.height}: long texts are cut, the rest stays whole and clickable`, async ({ bridge, page }) => {
      await page.setViewportSize(dimensione);
      await caso.apri(bridge, page);
      for (const { riga, interi, tagliati } of caso.righe(page)) {
        await riga.scrollIntoViewIfNeeded();
        for (const parte of interi) {
          expect(await sporge(parte, riga), await parte.innerText()).toEqual([]);
          expect((await misura(parte)).cut, `${await parte.innerText()} is cut`).toBe(false);
        }
        for (const parte of tagliati) {
          expect(await sporge(parte, riga)).toEqual([]);
          expect(await misura(parte)).toEqual({ cut: true, textOverflow: "ellipsis" });
        }
      }
      for (const { bottone, effetto } of caso.clic(bridge, page)) {
        await bottone.click();
        await effetto();
      }
    });
  }
}
