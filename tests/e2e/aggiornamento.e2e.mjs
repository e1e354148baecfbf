// The self-update of the real program: the banner offers a newer build signed with the test's
// own key for that release, "Aggiorna ora" installs it in place of the program file, and the
// same process runs the new file. A download cut short by an earlier run is gone at start.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, createReadStream, existsSync, mkdirSync, readFileSync, readlinkSync, readdirSync, statSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { ATTESA, Ambiente, attendi } from "./supporto.mjs";

const PROGRAMMA = process.env.VELMASTA_PROGRAMMA;
const NUOVA_BUILD = process.env.VELMASTA_PROGRAMMA_NUOVO;

const amb = new Ambiente();
const programma = amb.percorso("bin", "velmasta");
let server;
after(async () => {
  if (server) server.close();
  await amb.driver?.quit().catch(() => {});
  // A test that failed after the exec may leave the program running: WebKitWebDriver no longer
  // knows it.
  await termina(processoDi(programma));
  await amb.chiudi();
});

function minisign(...argomenti) {
  const r = spawnSync("minisign", argomenti, { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
}

// A complete first configuration: the page opens the everyday frame, whose sidebar shows the
// version.
function configurazioneCompleta() {
  const destinazione = amb.percorso("Ordinati");
  amb.scrivi("dati/com.velmasta.app/profile.json", JSON.stringify({
    occupazione: "grafico", uso_pc: "lavoro", ha_clienti: false, raggruppa_per: ["data"],
    tipi_file: ["documenti"], cartelle_pilastro: [], separa_per_data: "anno",
    dettaglio_cartelle: "bilanciato", lingua_nomi: "it", escludi: [],
  }));
  amb.scrivi("dati/com.velmasta.app/impostazioni.json", JSON.stringify({
    sorgenti: [amb.percorso("Scaricati")], tutto_il_pc: false, destinazione,
    notifiche: false, sorveglianza: false,
  }));
  amb.scrivi("dati/com.velmasta.app/struttura.json", JSON.stringify({
    cartelle: ["Documenti"], destinazione, creato: 1700000000,
  }));
}

// The update host on 127.0.0.1: the manifest and the build it names.
async function serverAggiornamenti(build, firma) {
  const s = http.createServer((req, res) => {
    if (req.url === "/latest.json") {
      const { port } = s.address();
      const manifesto = JSON.stringify({
        version: "1.0.7", notes: "Prova", pub_date: "2025-05-01T10:00:00Z",
        platforms: { "linux-x86_64": { url: `http://127.0.0.1:${port}/velmasta-1.0.7`, signature: firma } },
      });
      res.writeHead(200, { "content-type": "application/json" });
      res.end(manifesto);
    } else if (req.url === "/velmasta-1.0.7") {
      res.writeHead(200, { "content-length": statSync(build).size });
      createReadStream(build).pipe(res);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => s.listen(0, "127.0.0.1", r));
  return s;
}

// The process whose program file is `programma`, and the moment it started (which an exec
// keeps).
function processoDi(programma) {
  for (const voce of readdirSync("/proc")) {
    if (!/^\d+$/.test(voce)) continue;
    try {
      if (readlinkSync(`/proc/${voce}/exe`) === programma) return Number(voce);
    } catch {}
  }
  return null;
}
function avvioDi(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19];
}
// Ends the process and waits until it has ended (a zombie has).
async function termina(pid) {
  if (!pid) return;
  const finito = () => {
    try {
      return readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
    } catch {
      return true;
    }
  };
  if (!finito()) process.kill(pid, "SIGTERM");
  await attendi(finito, ATTESA, "the program's end");
}

const testo = (t) => By.xpath(`//*[text()=${JSON.stringify(t)}]`);

test("\"Aggiorna ora\" installs the signed build, and the same process runs it", async () => {
  const build = amb.percorso("rilascio", "velmasta-1.0.7");
  for (const [da, a] of [[PROGRAMMA, programma], [NUOVA_BUILD, build]]) {
    mkdirSync(path.dirname(a), { recursive: true });
    copyFileSync(da, a);
  }
  chmodSync(programma, 0o751);
  const pubblica = amb.percorso("chiave.pub");
  const segreta = amb.percorso("chiave.key");
  minisign("-G", "-W", "-p", pubblica, "-s", segreta);
  minisign("-S", "-t", "velmasta 1.0.7 linux-x86_64", "-s", segreta, "-m", build, "-x", `${build}.minisig`);
  server = await serverAggiornamenti(build, readFileSync(`${build}.minisig`).toString("base64"));
  const ambiente = {
    VELMASTA_AGGIORNAMENTI_URL: `http://127.0.0.1:${server.address().port}/latest.json`,
    VELMASTA_AGGIORNAMENTI_CHIAVE: readFileSync(pubblica).toString("base64"),
  };
  configurazioneCompleta();
  const rimasto = amb.scrivi("bin/velmasta.aggiornamento-0123abcd", "scaricato a metà");

  let driver = await amb.programma(ambiente, programma);
  await driver.wait(until.elementLocated(testo("Disponibile Velmasta 1.0.7")), ATTESA);
  assert.ok(!existsSync(rimasto), "the download left by an earlier run is removed at start");
  await driver.wait(until.elementLocated(testo("Velmasta 1.0.6")), ATTESA);
  const pid = processoDi(programma);
  assert.ok(pid, "the program's process");
  const avvio = avvioDi(pid);

  await driver.findElement(By.xpath("//button[text()='Aggiorna ora']")).click();
  await attendi(() => readFileSync(programma).equals(readFileSync(build)), ATTESA, "the installed build");
  assert.equal(statSync(programma).mode & 0o777, 0o751);
  // After the exec the process's file is the installed one (before it, the replaced file).
  await attendi(() => statSync(`/proc/${pid}/exe`).ino === statSync(programma).ino, ATTESA,
    "the process running the installed file");
  assert.equal(avvioDi(pid), avvio, "the same process, not a new one");
  assert.deepEqual(readdirSync(path.dirname(programma)), ["velmasta"]);

  // End it, then a fresh session shows the new version.
  await driver.quit().catch(() => {});
  await termina(pid);
  driver = await amb.programma(ambiente, programma);
  await driver.wait(until.elementLocated(testo("Velmasta 1.0.7")), ATTESA);
  assert.deepEqual(await amb.chiama("plugin:updater|check"), { ok: null });
});
