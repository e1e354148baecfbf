// "Esci" from the tray while the real program carries out a plan of a few thousand files, and
// while it undoes that run: the program ends only once the command has ended, with exit code 0,
// every move journalled (or taken back), no line journal or in-flight record left, and the
// structure stored. Where no tray shows the icon, closing the window is the same way out.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { ATTESA, Ambiente, attendi } from "./supporto.mjs";

const PROGRAMMA = process.env.VELMASTA_PROGRAMMA;
const QUANTI = 3000;
const CARTELLE = ["Documenti", "Foto", "Lavoro"];

const amb = new Ambiente();
const SORGENTE = amb.percorso("Scaricati");
const DESTINAZIONE = amb.percorso("Ordinati");
after(() => amb.chiudi());

// WebKitWebDriver starts the program, so the test is not its parent: a launcher keeps its pid and
// its exit code in files.
const PID = amb.percorso("pid");
const CODICE = amb.percorso("codice-uscita");
const LANCIATORE = amb.scrivi("lanciatore",
  `#!/bin/sh\n"${PROGRAMMA}" "$@" &\necho $! > "${PID}"\nwait $!\necho $? > "${CODICE}"\n`);
chmodSync(LANCIATORE, 0o755);

// Sources, destination, no watch (it would restart and tidy on its own), no profile (the page
// stays on its first screen and starts no pass of its own).
amb.scrivi("dati/com.velmasta.app/impostazioni.json", JSON.stringify({
  sorgenti: [SORGENTE], tutto_il_pc: false, destinazione: DESTINAZIONE,
  notifiche: false, sorveglianza: false,
}));
const file = [];
for (let i = 0; i < QUANTI; i++) {
  const nome = `file-${String(i).padStart(4, "0")}.txt`;
  file.push({ nome, cartella: CARTELLE[i % CARTELLE.length] });
  amb.scrivi(path.join("Scaricati", nome), `contenuto ${i}`);
}
const PIANO = {
  creato: 1700000000,
  modello: { struttura: "s", assegnazione: "a" },
  cartelle: CARTELLE,
  spostamenti: file.map((f) => ({ origine: path.join(SORGENTE, f.nome), destinazione: f.cartella, motivo: "m" })),
  da_rivedere: 0,
};

const nelleSorgenti = () => readdirSync(SORGENTE).length;
const aDestinazione = () =>
  CARTELLE.reduce((n, c) => n + (existsSync(path.join(DESTINAZIONE, c)) ? readdirSync(path.join(DESTINAZIONE, c)).length : 0), 0);
const inSospeso = () =>
  readdirSync(amb.dati).filter((n) => [".jsonl", ".volo", ".rimessi"].some((e) => n.endsWith(e)));
const diario = () => JSON.parse(readFileSync(path.join(amb.dati, "diario.json"), "utf8"));

// Sends the command through the page's bridge without waiting for its reply. As soon as its line
// journal or in-flight record appears, the program is stopped, and "Esci" is clicked while it
// stands still in the middle of the moves; then it goes on. Returns the exit code.
// dallaFinestra: the window is closed instead, on a desktop with a StatusNotifier watcher and no
// host, where no tray shows the icon; the watcher tells when the program asks it at the close.
async function esciDuranteIl(cmd, args, spostati, dallaFinestra = false) {
  rmSync(CODICE, { force: true });
  const watcher = dallaFinestra ? await amb.trayFinto("senza-host") : null;
  const driver = await amb.programma({}, LANCIATORE);
  const pid = Number(readFileSync(PID, "utf8"));
  try {
    const esci = dallaFinestra ? null : amb.voceDelTray("Esci");
    await amb.invia(cmd, args);
    const fine = Date.now() + ATTESA;
    while (inSospeso().length === 0) {
      assert.ok(Date.now() < fine, `${cmd} did not start`);
      await new Promise((r) => setTimeout(r, 1));
    }
    process.kill(pid, "SIGSTOP");
    let preso;
    try {
      assert.ok(spostati() < QUANTI, `${cmd} had ended before the program was stopped`);
      // The click, or the close request, is on its way to the stopped program, which takes it
      // once it goes on.
      if (dallaFinestra) {
        amb.finestra("chiudi");
        preso = attendi(() => watcher.uscita.includes("chiesto"), ATTESA, "the close request");
      } else {
        preso = (await amb.trayInCoda(esci)).fine;
      }
    } finally {
      process.kill(pid, "SIGCONT");
    }
    await preso;
    // The request was taken while the command still had files to move, and the window still
    // answers meanwhile.
    const aMeta = spostati();
    assert.ok(aMeta < QUANTI, `${cmd} had ended before the way out was taken`);
    assert.deepEqual(await amb.chiama("plugin:app|version"), { ok: "1.0.6" });
    return await attendi(() => (existsSync(CODICE) ? readFileSync(CODICE, "utf8").trim() : ""),
      ATTESA, "the program's end");
  } finally {
    // A program left running by a failed step would answer the next test's start in its place.
    if (!existsSync(CODICE)) {
      try { process.kill(pid, "SIGKILL"); } catch {}
    }
    await driver.quit().catch(() => {});
    watcher?.kill();
  }
}

// After a run that the way out waited for: every file moved and journalled, the structure stored.
function corsaCompiuta() {
  assert.equal(aDestinazione(), QUANTI);
  assert.equal(nelleSorgenti(), 0);
  assert.deepEqual(inSospeso(), []);
  const voci = diario();
  assert.equal(voci.length, 1);
  assert.equal(voci[0].spostamenti.length, QUANTI);
  assert.deepEqual(
    new Set(voci[0].spostamenti.map((m) => m.da)),
    new Set(PIANO.spostamenti.map((s) => s.origine)),
  );
  const struttura = JSON.parse(readFileSync(path.join(amb.dati, "struttura.json"), "utf8"));
  assert.deepEqual(struttura.cartelle, CARTELLE);
  assert.equal(struttura.destinazione, DESTINAZIONE);
}

test("\"Esci\" during a run ends the program once every file is moved, journalled and the structure stored", async () => {
  assert.equal(await esciDuranteIl("esegui_piano", { plan: PIANO }, aDestinazione), "0");
  corsaCompiuta();
});

test("\"Esci\" during the undo ends the program once every file is back", async () => {
  assert.equal(await esciDuranteIl("annulla_ultimo", {}, nelleSorgenti), "0");
  assert.equal(nelleSorgenti(), QUANTI);
  assert.equal(aDestinazione(), 0);
  assert.deepEqual(inSospeso(), []);
  assert.deepEqual(diario(), []);
  for (const f of file.slice(0, 3)) {
    assert.equal(readFileSync(path.join(SORGENTE, f.nome), "utf8"), `contenuto ${file.indexOf(f)}`);
  }
});

test("without a tray, closing the window during a run ends the program once every file is moved", async () => {
  assert.equal(await esciDuranteIl("esegui_piano", { plan: PIANO }, aDestinazione, true), "0");
  corsaCompiuta();
});
