// What the end-to-end tests share: a temporary home, the stub model server on 127.0.0.1, a
// stand-in file manager and stand-in trays, and the real program under WebKitWebDriver.
import { spawn, spawnSync } from "node:child_process";
import {
  chmodSync,
  closeSync,
  constants,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { Builder } from "selenium-webdriver";

const PROGRAMMA = process.env.VELMASTA_PROGRAMMA;
const GESTORE_FILE = process.env.VELMASTA_GESTORE_FILE;
const FINESTRA_X = process.env.VELMASTA_FINESTRA_X;
const TRAY_FINTO = process.env.VELMASTA_TRAY_FINTO;

// CI machines are busy: every wait is generous.
export const ATTESA = 120_000;

export async function attendi(condizione, limite = ATTESA, descrizione = "the condition") {
  const fine = Date.now() + limite;
  for (;;) {
    const valore = await condizione();
    if (valore) return valore;
    if (Date.now() > fine) throw new Error(`timed out waiting for ${descrizione}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function portaLibera() {
  return new Promise((risolvi, rifiuta) => {
    const s = net.createServer();
    s.once("error", rifiuta);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => risolvi(port));
    });
  });
}

// Listens with the server on 127.0.0.1:porta, a fixed port, which belongs to the whole machine:
// the runs of this suite listen there in turn, each holding a lock on a file named after the
// port, always in /tmp (a run may have a TMPDIR of its own). The shell's tests take the same file
// (tests/shell/shell_prova.cpp). The lock is waited for however long another run holds it. A
// file that another user made opens for reading only, which is enough for the lock. Resolves
// with what closes the server and then lets the next run in.
export async function ascoltaInTurno(server, porta) {
  const nome = `/tmp/velmasta-porta-${porta}.lock`;
  let fd;
  try {
    fd = openSync(nome, constants.O_RDONLY);
  } catch {
    fd = openSync(nome, constants.O_RDONLY | constants.O_CREAT, 0o644);
  }
  try {
    // flock(1) locks the open file that it is handed, which this process shares: the lock stays
    // after flock ends, until this process closes the file or ends.
    const esito = await new Promise((risolvi, rifiuta) =>
      spawn("flock", ["--exclusive", "3"], { stdio: ["ignore", "ignore", "inherit", fd] })
        .once("error", rifiuta)
        .once("exit", risolvi),
    );
    if (esito !== 0) throw new Error(`cannot take the lock ${nome}: flock ended with ${esito}`);
    await new Promise((risolvi, rifiuta) => {
      server.once("error", rifiuta).listen(porta, "127.0.0.1", risolvi);
    }).catch((e) => {
      // Every run of this suite waits for the lock first: what holds the port is something else.
      if (e.code !== "EADDRINUSE") throw e;
      throw new Error(`127.0.0.1:${porta} is taken by another program, not by a run of these tests`);
    });
  } catch (e) {
    closeSync(fd);
    throw e;
  }
  return () =>
    new Promise((risolvi) =>
      server.close(() => {
        closeSync(fd);
        risolvi();
      }),
    );
}

// Answers the model's requests in order with the given tool inputs (the last one repeats), or
// with what risposte, a function, makes of each request's body.
export async function serverModello(risposte) {
  const richieste = [];
  const server = http.createServer((req, res) => {
    let corpo = "";
    req.on("data", (c) => (corpo += c));
    req.on("end", () => {
      richieste.push(corpo);
      const [nome, input] =
        typeof risposte === "function"
          ? risposte(JSON.parse(corpo))
          : risposte[Math.min(richieste.length, risposte.length) - 1];
      const testo = JSON.stringify({ content: [{ type: "tool_use", name: nome, input }] });
      res.writeHead(200, { "content-type": "application/json", connection: "close" });
      res.end(testo);
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    richieste,
    chiudi: () => new Promise((r) => server.close(r)),
  };
}

// A call of the tray menu the program exports on the session bus.
const MENU = "/org/ayatana/NotificationItem/velmasta/Menu";
const chiamataMenu = (metodo, ...a) => ["call", "--session", "--dest", "com.velmasta.app",
  "--object-path", MENU,
  "--method", `com.canonical.dbusmenu.${metodo}`, "--", ...a];
const gdbusMenu = (...a) => spawnSync("gdbus", chiamataMenu(...a), { encoding: "utf8" }).stdout;
const disposizioneMenu = () => gdbusMenu("GetLayout", "0", "-1", "@as []");

export class Ambiente {
  constructor() {
    this.casa = mkdtempSync("/tmp/e2e-");
    this.dati = path.join(this.casa, "dati", "com.velmasta.app");
    this.registroGestore = path.join(this.casa, "gestore-file.txt");
    mkdirSync(path.join(this.casa, "run"), { recursive: true });
    chmodSync(path.join(this.casa, "run"), 0o700);
    this.figli = [];
  }

  percorso(...parti) {
    return path.join(this.casa, ...parti);
  }

  scrivi(relativo, contenuto) {
    const file = this.percorso(relativo);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, contenuto);
    return file;
  }

  ambiente(extra = {}) {
    return {
      ...process.env,
      HOME: this.casa,
      XDG_DATA_HOME: this.percorso("dati"),
      XDG_CONFIG_HOME: this.percorso("config"),
      XDG_CACHE_HOME: this.percorso("cache"),
      XDG_RUNTIME_DIR: this.percorso("run"),
      // Mesa's shader cache is written by the web process for a while after the program ended,
      // and would race the removal of the home.
      MESA_SHADER_CACHE_DISABLE: "true",
      ...extra,
    };
  }

  avvia(programma, argomenti, ambiente) {
    const figlio = spawn(programma, argomenti, { env: ambiente, stdio: ["ignore", "pipe", "pipe"] });
    figlio.uscita = "";
    figlio.stdout.on("data", (d) => (figlio.uscita += d));
    figlio.stderr.on("data", (d) => (figlio.uscita += d));
    this.figli.push(figlio);
    return figlio;
  }

  async gestoreFile() {
    const g = this.avvia(GESTORE_FILE, [this.registroGestore], this.ambiente());
    await attendi(() => g.uscita.includes("pronto"), ATTESA, "the stand-in file manager");
  }

  // A stand-in tray in the session (tests/tools/tray-finto): "notifiche" (a StatusNotifier watcher
  // with a host), "senza-host" (the watcher alone) or "x" (the older system tray). Its output
  // collects in .uscita.
  async trayFinto(modo) {
    const t = this.avvia(TRAY_FINTO, [modo], this.ambiente());
    await attendi(() => t.uscita.includes("pronto"), ATTESA, `the stand-in tray ${modo}`);
    return t;
  }

  mostrati() {
    try {
      return readFileSync(this.registroGestore, "utf8").split("\n").filter(Boolean);
    } catch {
      return [];
    }
  }

  // The program (or another build of it), started by WebKitWebDriver with --automation and
  // this home.
  async programma(extra = {}, binario = PROGRAMMA) {
    const porta = await portaLibera();
    this.webdriver = this.avvia("WebKitWebDriver", [`--port=${porta}`], this.ambiente(extra));
    const indirizzo = `http://127.0.0.1:${porta}`;
    await attendi(
      async () => {
        try {
          return (await fetch(`${indirizzo}/status`)).ok;
        } catch {
          return false;
        }
      },
      ATTESA,
      "WebKitWebDriver",
    );
    this.driver = await new Builder()
      .usingServer(indirizzo)
      .withCapabilities({
        browserName: "velmasta",
        "webkitgtk:browserOptions": { binary: binario, args: ["--automation"] },
      })
      .build();
    await this.driver.manage().setTimeouts({ script: ATTESA, pageLoad: ATTESA, implicit: 0 });
    return this.driver;
  }

  // One call through the page's bridge, the relay in the top frame: the reply as the program
  // sent it.
  chiama(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `const fatto = arguments[arguments.length - 1];
       const id = Math.random();
       const alla_risposta = (e) => {
         if (e.source !== window || e.data?.velmasta !== "risposta" || e.data.id !== id) return;
         window.removeEventListener("message", alla_risposta);
         fatto("errore" in e.data ? { rifiutata: e.data.errore } : JSON.parse(e.data.testo));
       };
       window.addEventListener("message", alla_risposta);
       window.postMessage({ velmasta: "chiamata", id, testo: arguments[0] }, location.origin);`,
      JSON.stringify({ cmd, args }),
    );
  }

  // One call through the relay that the test does not wait on: resolves with its id once sent.
  // The page keeps the reply when it comes, for `risposta`; the ids are text, so none is the
  // page's own.
  async invia(cmd, args = {}) {
    const id = `inviata-${(this.inviate = (this.inviate ?? 0) + 1)}`;
    await this.driver.executeScript(
      `const id = arguments[1];
       window.risposteInviate ??= {};
       window.addEventListener("message", (e) => {
         if (e.source !== window || e.data?.velmasta !== "risposta" || e.data.id !== id) return;
         window.risposteInviate[id] =
           "errore" in e.data ? { rifiutata: e.data.errore } : JSON.parse(e.data.testo);
       });
       window.postMessage({ velmasta: "chiamata", id, testo: arguments[0] }, location.origin);`,
      JSON.stringify({ cmd, args }),
      id,
    );
    return id;
  }

  // The reply to the call `invia` sent with this id, or null while none came.
  risposta(id) {
    return this.driver.executeScript("return window.risposteInviate?.[arguments[0]] ?? null;", id);
  }

  finestra(comando) {
    return spawnSync(FINESTRA_X, [comando], { encoding: "utf8" }).stdout.trim();
  }

  // The id of the tray menu's entry with this label.
  voceDelTray(etichetta) {
    const layout = disposizioneMenu();
    const voce = [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].find(
      (m) => m[2] === etichetta,
    );
    if (!voce) throw new Error(`no tray entry ${etichetta} in ${layout}`);
    return voce[1];
  }

  tray(etichetta) {
    gdbusMenu("Event", this.voceDelTray(etichetta), "clicked", "<0>", "0");
  }

  // A call that the program answers on its main loop once that loop has run whatever the bus
  // brought it before (a click on the tray menu, a watcher's answer): the menu's layout. False
  // when no answer came.
  giroDelCiclo() {
    return disposizioneMenu().includes("'label'");
  }

  async chiudi() {
    if (this.driver) await this.driver.quit().catch(() => {});
    for (const f of this.figli) f.kill("SIGTERM");
    await Promise.all(
      this.figli.map((f) => (f.exitCode === null && f.signalCode === null
        ? new Promise((r) => f.once("exit", r)) : null)),
    );
    // The web process may still be writing its caches for a moment.
    rmSync(this.casa, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}
