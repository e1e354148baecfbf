// Only the program's own page speaks: from frames of every kind inside it no command runs, and
// a listener on the development page's address is never asked for anything by this build.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import { after, before, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { ATTESA, Ambiente, ascoltaInTurno, attendi } from "./supporto.mjs";

const amb = new Ambiente();
let driver;
// Stands where `npm run dev` serves: a page that tries the bridge as soon as it runs.
const sviluppo = { richieste: [] };

const PROFILO = {
  occupazione: "intrusa",
  uso_pc: "lavoro",
  ha_clienti: false,
  raggruppa_per: ["tipo"],
  tipi_file: [],
  cartelle_pilastro: [],
  separa_per_data: "no",
  dettaglio_cartelle: "bilanciato",
  lingua_nomi: "it",
  escludi: [],
};

before(async () => {
  sviluppo.server = http.createServer((req, res) => {
    sviluppo.richieste.push(req.url);
    res.writeHead(200, { "content-type": "text/html" });
    res.end(`<!doctype html><script>
      window.postMessage({ velmasta: "chiamata", id: 1,
        testo: JSON.stringify({ cmd: "imposta_notifiche", args: { attive: false } }) }, "*");
      window.webkit?.messageHandlers?.velmasta?.postMessage(
        JSON.stringify({ cmd: "imposta_notifiche", args: { attive: false } }));
    </script>`);
  });
  sviluppo.chiudi = await ascoltaInTurno(sviluppo.server, 1420);
  driver = await amb.programma();
  await driver.wait(until.elementLocated(By.css("#root *")), ATTESA);
});
after(async () => {
  await amb.chiudi();
  await sviluppo.chiudi?.();
});

const impostazioni = () => readFileSync(`${amb.dati}/impostazioni.json`, "utf8");

// What a frame tries: the handler that every frame sees, with commands of every kind, and the
// relay's own words posted to the top frame and to itself. Answers what came back.
const TENTATIVI = `
  const fatto = arguments[arguments.length - 1];
  const [profilo] = arguments;
  const gestore = window.webkit?.messageHandlers?.velmasta;
  const chiamate = [
    ["carica_impostazioni", {}],
    ["imposta_notifiche", { attive: false }],
    ["save_profile", { profile: profilo }],
    ["plugin:app|version", {}],
  ];
  (async () => {
    // self.origin is the document's own origin: "null" when it is opaque.
    const esiti = { origine: self.origin, indirizzo: location.href };
    esiti.pagina = window.webkit?.messageHandlers?.pagina ? "presente" : "nessuno";
    for (const [cmd, args] of chiamate) {
      const testo = JSON.stringify({ cmd, args });
      esiti[cmd] = gestore ? await gestore.postMessage(testo).catch((e) => "rifiutata " + e) : "nessuno";
    }
    const risposte = [];
    window.addEventListener("message", (e) => { if (e.data?.velmasta === "risposta") risposte.push(e.data); });
    for (const [cmd, args] of chiamate) {
      const m = { velmasta: "chiamata", id: cmd, testo: JSON.stringify({ cmd, args }) };
      window.top.postMessage(m, "*");
      window.postMessage(m, "*");
      // A frame of the page's own origin can hand the top window an event that claims to come
      // from it; any other frame is stopped by the browser.
      try {
        window.top.dispatchEvent(new MessageEvent("message", { source: window.top, data: m }));
      } catch {}
    }
    await new Promise((r) => setTimeout(r, 1000));
    esiti.staffetta = risposte;
    fatto(esiti);
  })();`;

const RIFIUTI = {
  carica_impostazioni: '{"err":"Command carica_impostazioni not allowed by ACL"}',
  imposta_notifiche: '{"err":"Command imposta_notifiche not allowed by ACL"}',
  save_profile: '{"err":"Command save_profile not allowed by ACL"}',
  "plugin:app|version": '{"err":"Command plugin:app|version not allowed by ACL"}',
  pagina: "nessuno",
  staffetta: [],
};

test("the page itself is served, and stores what it is told", async () => {
  assert.deepEqual(await amb.chiama("plugin:app|version"), { ok: "1.0.6" });
  assert.deepEqual(await amb.chiama("imposta_notifiche", { attive: true }), { ok: null });
  assert.equal(JSON.parse(impostazioni()).notifiche, true);
});

test("from no frame of the page does a command run", async () => {
  const prima = impostazioni();
  // The program's own page in a sandboxed frame (an opaque origin) and in a plain one; srcdoc,
  // about:blank, data: and blob:, which the window does not load and leave on about:blank.
  // WebDriver runs the attempts in each, and in a sandboxed frame nested in each.
  const sorgenti = await driver.executeScript(`
    const blob = URL.createObjectURL(new Blob(["<p>x</p>"], { type: "text/html" }));
    const modi = [
      { sandbox: "allow-scripts", src: "/index.html" },
      { src: "/index.html" },
      { sandbox: "allow-scripts", srcdoc: "<p>x</p>" },
      { srcdoc: "<p>x</p>" },
      { src: "about:blank" },
      { src: "data:text/html,<p>x</p>" },
      { src: blob },
    ];
    for (const modo of modi) {
      const f = document.createElement("iframe");
      f.className = "estraneo";
      Object.assign(f, modo);
      document.body.append(f);
    }
    return modi.map((m) => m.src ?? null);`);
  const quanti = sorgenti.length;
  const riquadri = await driver.findElements(By.css("iframe.estraneo"));
  assert.equal(riquadri.length, quanti);
  // The frames of the program's page have loaded it before anything is made in them: a load
  // still under way would replace what is made there.
  for (const [i, riquadro] of riquadri.entries()) {
    if (sorgenti[i] !== "/index.html") continue;
    await driver.switchTo().frame(riquadro);
    await attendi(
      () => driver.executeScript(
        `return location.pathname === "/index.html" && document.readyState === "complete"`,
      ).catch(() => false),
      ATTESA,
      "the program's page in a frame",
    );
    await driver.switchTo().defaultContent();
  }
  const visti = [];
  for (const riquadro of riquadri) {
    await driver.switchTo().frame(riquadro);
    await driver.executeScript(`
      const f = document.createElement("iframe");
      f.className = "annidato";
      f.sandbox = "allow-scripts";
      document.documentElement.append(f);`);
    visti.push(await driver.executeAsyncScript(TENTATIVI, PROFILO));
    await driver.switchTo().frame(await driver.findElement(By.css("iframe.annidato")));
    visti.push(await driver.executeAsyncScript(TENTATIVI, PROFILO));
    await driver.switchTo().defaultContent();
  }
  assert.equal(visti.length, 2 * quanti);
  for (const { origine, indirizzo, ...esiti } of visti) {
    assert.deepEqual(esiti, RIFIUTI, `${indirizzo} (${origine})`);
  }
  // The two sandboxed frames and every nested one have an opaque origin; the others the page's.
  const opachi = visti.filter((v) => v.origine === "null").length;
  assert.equal(opachi, quanti + 2, JSON.stringify(visti.map((v) => [v.indirizzo, v.origine])));
  assert.equal(impostazioni(), prima);
  assert.equal(existsSync(`${amb.dati}/profile.json`), false);
});

test("the top frame's own scripts are served only through the relay", async () => {
  const diretta = await driver.executeAsyncScript(`
    const fatto = arguments[arguments.length - 1];
    window.webkit.messageHandlers.velmasta.postMessage(arguments[0]).then(fatto, (e) => fatto(String(e)));`,
  JSON.stringify({ cmd: "imposta_notifiche", args: { attive: false } }));
  assert.equal(diretta, '{"err":"Command imposta_notifiche not allowed by ACL"}');
  // Neither the relay's handler nor an event made up to look posted reaches a command.
  const finta = await driver.executeAsyncScript(`
    const fatto = arguments[arguments.length - 1];
    const data = { velmasta: "chiamata", id: "finta", testo: arguments[0] };
    window.dispatchEvent(new MessageEvent("message", { source: window, data }));
    setTimeout(() => fatto(window.webkit.messageHandlers.pagina ? "presente" : "nessuno"), 1000);`,
  JSON.stringify({ cmd: "imposta_notifiche", args: { attive: false } }));
  assert.equal(finta, "nessuno");
  assert.equal(JSON.parse(impostazioni()).notifiche, true);
  assert.deepEqual(await amb.chiama("imposta_notifiche", { attive: false }), { ok: null });
  assert.equal(JSON.parse(impostazioni()).notifiche, false);
});

test("this build never asks for the development page, however it is sent there", async () => {
  for (const verso of [
    "location.href = 'http://127.0.0.1:1420/'",
    "const f = document.createElement('iframe'); f.src = 'http://127.0.0.1:1420/'; document.body.append(f)",
    "fetch('http://127.0.0.1:1420/').catch(() => {})",
    "window.open('http://127.0.0.1:1420/')",
  ]) {
    await driver.executeScript(verso);
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await driver.getCurrentUrl(), /^velmasta:\/\/localhost\//, verso);
  }
  assert.deepEqual(sviluppo.richieste, []);
});
