// The everyday sections on the real program: after a first configuration made through the
// program's own commands, the dashboard's pass, the history and its file manager call, the
// search after a rebuild of the index, and the watch switched on from the settings.
import assert from "node:assert/strict";
import { existsSync, statSync } from "node:fs";
import { after, before, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { ATTESA, Ambiente, attendi, serverModello } from "./supporto.mjs";

const amb = new Ambiente();
const SORGENTE = amb.percorso("Scaricati");
const DESTINAZIONE = amb.percorso("Ordinati");
const CARTELLA = "Documenti";
let driver;
let modello;

const PROFILO = {
  occupazione: "impiegata",
  uso_pc: "lavoro",
  ha_clienti: false,
  raggruppa_per: ["tipo"],
  tipi_file: ["documenti/office"],
  cartelle_pilastro: [],
  separa_per_data: "no",
  dettaglio_cartelle: "bilanciato",
  lingua_nomi: "it",
  escludi: [],
};

// The model proposes one folder and puts every file it is asked about there.
function testoRichiesta(corpo) {
  const contenuto = corpo.messages[0].content;
  return typeof contenuto === "string" ? contenuto : contenuto.map((b) => b.text ?? "").join("\n");
}
function modelloCheSistema(corpo) {
  const nome = corpo.tool_choice.name;
  if (nome === "progetta_struttura") {
    return [nome, { cartelle: [{ percorso: CARTELLA, descrizione: "i documenti" }] }];
  }
  const testo = testoRichiesta(corpo);
  const percorsi = [...testo.matchAll(/path(?:: |=)"([^"]*)"/g)].map((m) => m[1]);
  return [nome, { assegnazioni: percorsi.map((path) => ({ path, destinazione: CARTELLA, motivo: "un documento" })) }];
}

async function chiamaOk(cmd, args) {
  const r = await amb.chiama(cmd, args);
  assert.ok("ok" in r, `${cmd}: ${JSON.stringify(r)}`);
  return r.ok;
}

const conTesto = (testo) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(testo)}]`);
const pulsante = (testo) => By.xpath(`//button[normalize-space(.)=${JSON.stringify(testo)}]`);
const sezione = (testo) => By.xpath(`//aside//button[normalize-space(.)=${JSON.stringify(testo)}]`);

async function trova(locatore) {
  return driver.wait(until.elementLocated(locatore), ATTESA);
}

// What the page shows of an element (WebDriver's own text leaves out text cut with an ellipsis).
function testo(elemento) {
  return driver.executeScript("return arguments[0].innerText", elemento);
}

async function vai(etichetta) {
  await (await trova(sezione(etichetta))).click();
}

const sistemato = (nome) => `${DESTINAZIONE}/${CARTELLA}/${nome}`;

before(async () => {
  amb.scrivi("Scaricati/primo appunto.txt", "da sistemare");
  amb.scrivi("Ordinati/leggimi.txt", "la destinazione esiste");
  modello = await serverModello(modelloCheSistema);
  await amb.gestoreFile();
  driver = await amb.programma({
    VELMASTA_API_URL: modello.url,
    VELMASTA_API_TOKEN: "credenziale-di-prova",
    VELMASTA_RADICI: amb.casa,
  });
  await trova(pulsante("Inizia l'intervista"));

  // The first configuration, as the onboarding makes it, with the watch switched off.
  await chiamaOk("save_profile", { profile: PROFILO });
  await chiamaOk("salva_cartelle", {
    impostazioni: { sorgenti: [SORGENTE], tutto_il_pc: false, destinazione: DESTINAZIONE },
  });
  await chiamaOk("cambia_sorveglianza", { attiva: false });
  const files = await chiamaOk("scan_ambito");
  await chiamaOk("save_index", { files });
  const plan = await chiamaOk("build_plan", { profile: PROFILO });
  const esito = await chiamaOk("esegui_piano", { plan });
  assert.equal(esito.spostati, 1, JSON.stringify(esito));
  assert.equal(await chiamaOk("onboarding_completo"), true);
});
after(async () => {
  await amb.chiudi();
  await modello?.chiudi();
});

// A pass leaves a file written moments ago for a later one: the file must first be left alone
// for the watch's settle time (5 s).
async function lasciaAssestare(file) {
  const quieto = () => {
    const s = statSync(file);
    return Date.now() - Math.max(s.mtimeMs, s.ctimeMs) > 5_500;
  };
  await attendi(quieto, ATTESA, "the new file settled");
}

test("a new file in a source folder is tidied by the dashboard's pass and shown in «Ultimo velmasto»", async () => {
  await lasciaAssestare(amb.scrivi("Scaricati/relazione-trimestrale.txt", "numeri del trimestre"));
  // A new start of the page finds the configuration complete and opens the dashboard.
  await driver.navigate().refresh();
  await trova(conTesto("Appena sistemati 1 file nuovi."));
  const card = "//*[@role='region' and @aria-label='Ultimo velmasto']";
  await trova(By.xpath(`${card}//*[normalize-space(text())='relazione-trimestrale.txt']`));
  await trova(By.xpath(`${card}//*[normalize-space(text())='${CARTELLA}']`));
  assert.ok(existsSync(sistemato("relazione-trimestrale.txt")));
  assert.ok(!existsSync(`${SORGENTE}/relazione-trimestrale.txt`));
});

test("the history lists the file and «Apri cartella» reaches the file manager", async () => {
  await vai("Storico");
  const riga = await trova(
    By.xpath(`//li[.//p[normalize-space(.)='relazione-trimestrale.txt'] and .//p[normalize-space(.)='${CARTELLA}']]`),
  );
  await riga.findElement(pulsante("Apri cartella")).click();
  const mostrato = await attendi(
    () => amb.mostrati().find((r) => r.startsWith("ShowItems ") && r.endsWith("/relazione-trimestrale.txt")),
    ATTESA,
    "the file shown by the file manager",
  );
  assert.ok(mostrato.includes(`/${CARTELLA}/`), mostrato);
});

test("search finds the file once the stale index is rebuilt", async () => {
  await vai("Cerca file");
  // Opening the section rebuilds the index the run marked stale; the bar changes when it ends.
  const barra = await trova(By.xpath("//span[starts-with(normalize-space(.), 'Indice: ')]"));
  await driver.wait(async () => /aggiornato (pochi secondi|\d+ min) fa$/.test(await testo(barra)), ATTESA);
  await (await trova(By.css("input[type=search]"))).sendKeys("relazione-trimestrale");
  await trova(
    By.xpath(`//ul[@aria-label='Risultati']/li[.//p[normalize-space(.)=${JSON.stringify(sistemato("relazione-trimestrale.txt"))}]]`),
  );
});

test("switching the watch on makes it run, and a new file is moved without any click", async () => {
  assert.deepEqual(await chiamaOk("stato_sorveglianza_reale"), { attiva: false, motivo: null });
  await vai("Impostazioni");
  const etichetta = await trova(By.xpath("//label[normalize-space(.)='Sistema i file appena arrivano']"));
  const interruttore = await driver.findElement(By.id(await etichetta.getAttribute("for")));
  await driver.wait(until.elementIsEnabled(interruttore), ATTESA);
  assert.equal(await interruttore.getAttribute("aria-checked"), "false");
  await interruttore.click();
  await attendi(async () => (await chiamaOk("stato_sorveglianza_reale")).attiva, ATTESA, "the watch running");
  assert.equal(await interruttore.getAttribute("aria-checked"), "true");

  amb.scrivi("Scaricati/verbale-riunione.txt", "presenti e assenti");
  await attendi(() => existsSync(sistemato("verbale-riunione.txt")), ATTESA, "the new file moved by the watch");
  assert.ok(!existsSync(`${SORGENTE}/verbale-riunione.txt`));
});
