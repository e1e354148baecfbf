// "Esci" from the tray while the real program carries out a plan, and while it undoes that run:
// the program ends only once the command has ended, with exit code 0, every move journalled (or
// taken back), no line journal or in-flight record left, and the structure stored. Where no tray
// shows the icon, closing the window is the same way out. The program runs with
// tests/tools/spostamento-trattenuto preloaded, which holds the move of one file until the test
// lets it go: the way out is taken midway through the command, however fast the machine.
import assert from "node:assert/strict";
import {
  chmodSync, closeSync, constants, existsSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync,
} from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { ATTESA, Ambiente, attendi } from "./supporto.mjs";

const PROGRAMMA = process.env.VELMASTA_PROGRAMMA;
const TRATTIENI = process.env.VELMASTA_SPOSTAMENTO_TRATTENUTO;
// Enough for files to be moved on both sides of the held one, in the run and in the undo
// (which goes backwards).
const QUANTI = 30;
const CARTELLE = ["Documenti", "Foto", "Lavoro"];
const nomeDi = (i) => `file-${String(i).padStart(4, "0")}.txt`;
const I_TRATTENUTO = 10;
const NOME_TRATTENUTO = nomeDi(I_TRATTENUTO);

const amb = new Ambiente();
const SORGENTE = amb.percorso("Scaricati");
const DESTINAZIONE = amb.percorso("Ordinati");
after(() => amb.chiudi());

// WebKitWebDriver starts the program, so the test is not its parent: a launcher keeps its pid and
// its exit code in files, and preloads the hold into the program alone.
const PID = amb.percorso("pid");
const CODICE = amb.percorso("codice-uscita");
const SEGNALI = amb.percorso("trattenuta");
const TRATTENUTO = path.join(SEGNALI, "trattenuto");
const RILASCIO = path.join(SEGNALI, "rilascio");
assert.ok(TRATTIENI && existsSync(TRATTIENI), `no hold to preload: ${TRATTIENI}`);
const LANCIATORE = amb.scrivi("lanciatore", [
  "#!/bin/sh",
  `LD_PRELOAD="${TRATTIENI}\${LD_PRELOAD:+:\$LD_PRELOAD}" VELMASTA_TRATTIENI_NOME="${NOME_TRATTENUTO}" \\`,
  `  VELMASTA_TRATTIENI_SEGNALI="${SEGNALI}" "${PROGRAMMA}" "$@" &`,
  `echo $! > "${PID}"`,
  "wait $!",
  `echo $? > "${CODICE}"`,
  "",
].join("\n"));
chmodSync(LANCIATORE, 0o755);

// Sources, destination, no watch (it would restart and tidy on its own), no profile (the page
// stays on its first screen and starts no pass of its own).
amb.scrivi("dati/com.velmasta.app/impostazioni.json", JSON.stringify({
  sorgenti: [SORGENTE], tutto_il_pc: false, destinazione: DESTINAZIONE,
  notifiche: false, sorveglianza: false,
}));
const file = [];
for (let i = 0; i < QUANTI; i++) {
  file.push({ nome: nomeDi(i), cartella: CARTELLE[i % CARTELLE.length] });
  amb.scrivi(path.join("Scaricati", nomeDi(i)), `contenuto ${i}`);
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

// Lets the held move go. Opening the FIFO to write wakes the hold waiting to read it; until the
// hold has opened it, the open is refused (ENXIO).
function rilascia() {
  return attendi(() => {
    try {
      closeSync(openSync(RILASCIO, constants.O_WRONLY | constants.O_NONBLOCK));
      return true;
    } catch (e) {
      if (e.code === "ENXIO") return false;
      throw e;
    }
  }, ATTESA, "the release of the held move");
}

// Sends the command through the page's bridge without waiting for its reply, and waits until the
// move of the held file waits. Then "Esci" is clicked while the command stands still in the
// middle of its moves; only once the program has taken that does the move go on. Returns the
// exit code.
// dallaFinestra: the window is closed instead, on a desktop with a StatusNotifier watcher and no
// host, where no tray shows the icon; the program takes the close once the watcher answered.
async function esciDuranteIl(cmd, args, spostati, dallaFinestra = false) {
  rmSync(CODICE, { force: true });
  rmSync(SEGNALI, { recursive: true, force: true });
  mkdirSync(SEGNALI);
  const watcher = dallaFinestra ? await amb.trayFinto("senza-host") : null;
  const driver = await amb.programma({}, LANCIATORE);
  const pid = Number(readFileSync(PID, "utf8"));
  const inVita = () => {
    if (existsSync(CODICE)) return false;
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  try {
    const inviata = await amb.invia(cmd, args);
    // A command that ends, or a program that ends, without reaching the hold fails the test.
    await attendi(async () => existsSync(TRATTENUTO) || !inVita() || (await amb.risposta(inviata)),
      ATTESA, `${cmd} at the move of ${NOME_TRATTENUTO}`);
    assert.ok(existsSync(TRATTENUTO), `${cmd} did not reach the move of ${NOME_TRATTENUTO}`);
    const aMeta = spostati();
    assert.ok(aMeta > 0 && aMeta < QUANTI, `${cmd} held with ${aMeta} of ${QUANTI} files moved`);

    if (dallaFinestra) {
      amb.finestra("chiudi");
      await attendi(() => watcher.uscita.includes("risposto"), ATTESA, "the watcher's answer");
    } else {
      amb.tray("Esci");
    }
    // The request is taken on the program's main loop once it has answered this. Still held,
    // the program waits for the command, which has not answered; the window still answers
    // meanwhile.
    assert.ok(amb.giroDelCiclo() && inVita(), "the program ended before the command did");
    assert.deepEqual(await amb.chiama("plugin:app|version"), { ok: "1.0.6" });
    assert.ok(inVita(), "the program ended before the command did");
    assert.equal(await amb.risposta(inviata), null, `${cmd} answered while its move was held`);
    assert.equal(spostati(), aMeta);

    await rilascia();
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
  // The held file too.
  for (const f of [...file.slice(0, 3), file[I_TRATTENUTO]]) {
    assert.equal(readFileSync(path.join(SORGENTE, f.nome), "utf8"), `contenuto ${file.indexOf(f)}`);
  }
});

test("without a tray, closing the window during a run ends the program once every file is moved", async () => {
  assert.equal(await esciDuranteIl("esegui_piano", { plan: PIANO }, aDestinazione, true), "0");
  corsaCompiuta();
});
