// The search section of the built page in Debian's Chromium, against a stubbed program that
// answers every search at once with a prepared list of 200 hits. For each query it measures,
// on the real clock, from the page's own mark when its 150 ms timer fires to the moment the 200
// rows are in the document and laid out, and from the stub's answer to that same moment.
//
//   node ui_search_bench.mjs UI_DIR [QUERIES]     (QUERIES defaults to 20)
//
// The last line is "keystroke-to-results ms: X", the median over the queries.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize, sep } from "node:path";

const [uiDir, queriesArg = "20"] = process.argv.slice(2);
const QUERIES = Number(queriesArg);
if (!uiDir || !Number.isInteger(QUERIES) || QUERIES < 1) {
  console.error("usage: ui_search_bench UI_DIR [QUERIES]");
  process.exit(2);
}
const HITS = 200;
const { chromium } = createRequire(join(uiDir, "package.json"))("@playwright/test");
const dist = join(uiDir, "dist");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

// ui/dist on a free loopback port, with the policy the program's window applies.
function serve() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://127.0.0.1").pathname;
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist + sep)) return res.writeHead(403).end();
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
        "Content-Security-Policy": "default-src 'self'; style-src 'self' 'unsafe-inline'",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// What the real cerca_file answers: a FileRecord followed by its category.
function reply(token) {
  const hits = Array.from({ length: HITS }, (_, j) => ({
    path: `C:\\Users\\ada\\Documenti\\Progetto ${j % 12}\\${token} relazione ${j}.pdf`,
    name: `${token} relazione ${j}.pdf`,
    extension: "pdf",
    size: 10_000 + j,
    modified: 1_700_000_000 - j * 3600,
    categoria: ["documenti", "immagini", "codice", "altro"][j % 4],
  }));
  return JSON.stringify({ ok: hits });
}

// Runs in the page before its script: the stubbed program and the watch for the finished list.
function install(replies) {
  const quiet = {
    load_profile: null,
    onboarding_completo: true,
    carica_impostazioni: { sorgenti: ["C:\\Users\\ada\\Downloads"], tutto_il_pc: false, destinazione: "C:\\Ordinati", notifiche: true, sorveglianza: true },
    stato_autostart: true,
    "plugin:app|version": "bench",
    stato_diario: { annullabile: false, ultimo: null, totale_spostati: 0, ultimi_spostamenti: [], ultime_cartelle_create: [] },
    estensioni_non_sistemate: [],
    esegui_incrementale: { spostati: 0, falliti: [], id_run: "" },
    stato_indice_ricerca: { conteggio: 250000, aggiornato_il: Math.floor(Date.now() / 1000) - 60, in_aggiornamento: false, datato: false },
  };
  const bench = { expected: null, answered: null, done: null };
  window.__bench = bench;
  const handler = {
    postMessage(text) {
      const { cmd, args } = JSON.parse(text);
      if (cmd === "cerca_file") {
        bench.answered = performance.now();
        return Promise.resolve(replies[args.query] ?? JSON.stringify({ ok: [] }));
      }
      if (cmd in quiet) return Promise.resolve(JSON.stringify({ ok: quiet[cmd] }));
      return Promise.resolve(JSON.stringify({ err: `Command ${cmd} not found` }));
    },
  };
  Object.defineProperty(window, "webkit", { value: { messageHandlers: { velmasta: handler } } });
  // The program's relay: the page posts its calls to its own window and is answered there.
  window.addEventListener("message", (e) => {
    const d = e.data;
    if (e.source !== window || d?.velmasta !== "chiamata") return;
    handler.postMessage(d.testo).then((testo) => {
      window.postMessage({ velmasta: "risposta", id: d.id, testo }, location.origin);
    });
  });
  new MutationObserver(() => {
    if (bench.expected === null || bench.done !== null) return;
    const list = document.querySelector('ul[aria-label="Risultati"]');
    if (!list || list.children.length !== 200) return;
    if (!list.firstElementChild.textContent.startsWith(bench.expected)) return;
    list.getBoundingClientRect();
    bench.done = performance.now();
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

const tokens = Array.from({ length: QUERIES + 1 }, (_, i) => `q${i}x`);
const replies = Object.fromEntries(tokens.map((t) => [t, reply(t)]));

const server = await serve();
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on("pageerror", (e) => {
    console.error("page error:", String(e));
    process.exitCode = 1;
  });
  await page.addInitScript(install, replies);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.getByRole("complementary").getByRole("button", { name: "Cerca file", exact: true }).click();
  const field = page.getByPlaceholder("Cerca tra i tuoi file (nome o cartella)…");

  const toResults = [];
  const render = [];
  // The first query warms the page up and is not counted.
  for (const [i, token] of tokens.entries()) {
    await field.fill("");
    await page.locator('ul[aria-label="Risultati"]').waitFor({ state: "detached" });
    await page.evaluate((t) => {
      performance.clearMarks("velmasta:ricerca");
      Object.assign(window.__bench, { expected: t, answered: null, done: null });
    }, token);
    await field.fill(token);
    await page.waitForFunction(() => window.__bench.done !== null, null, { timeout: 30_000 });
    const t = await page.evaluate(() => ({
      timer: performance.getEntriesByName("velmasta:ricerca").at(-1).startTime,
      ...window.__bench,
    }));
    if (i === 0) continue;
    toResults.push(t.done - t.timer);
    render.push(t.done - t.answered);
  }
  console.log(`ui_search_bench: ${QUERIES} queries of ${HITS} hits each`);
  console.log(`render ${HITS} hits ms: ${median(render).toFixed(1)}`);
  console.log(`keystroke-to-results ms: ${median(toResults).toFixed(1)}`);
} finally {
  await browser.close();
  server.close();
}
