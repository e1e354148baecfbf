// The first configuration in the real window, end to end: interview, folders, start at login,
// scan, plan (the stub model), run, the files on disk, undo, the files back.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { ATTESA, Ambiente, attendi, serverModello } from "./supporto.mjs";

const amb = new Ambiente();
const sorgente = amb.percorso("Scaricati");
const destinazione = amb.percorso("Ordinati");
const fattura = amb.scrivi("Scaricati/fattura marzo.pdf", "%PDF-1.4 fattura");
const foto = amb.scrivi("Scaricati/mare è blu.jpg", "jpeg");
let modello;
let driver;

const pulsante = (testo) => By.xpath(`//button[normalize-space()="${testo}"]`);
const campo = (etichetta) => By.xpath(`//input[@id=//label[normalize-space()="${etichetta}"]/@for]`);
const testo = (t) => By.xpath(`//*[normalize-space(text())="${t}"]`);

async function premi(nome) {
  const b = await driver.wait(until.elementLocated(pulsante(nome)), ATTESA, `button ${nome}`);
  await driver.wait(until.elementIsEnabled(b), ATTESA, `button ${nome} enabled`);
  await b.click();
}

async function vedi(t) {
  return driver.wait(until.elementLocated(testo(t)), ATTESA, `text ${t}`);
}

before(async () => {
  await amb.gestoreFile();
  modello = await serverModello([
    ["progetta_struttura", { cartelle: [
      { percorso: "Documenti/Fatture", descrizione: "fatture" },
      { percorso: "Foto", descrizione: "foto" },
    ] }],
    ["assegna_file", { assegnazioni: [
      { path: fattura, destinazione: "Documenti/Fatture" },
      { path: foto, destinazione: "Foto" },
    ] }],
  ]);
  driver = await amb.programma({
    VELMASTA_API_URL: modello.url,
    VELMASTA_API_TOKEN: "credenziale-di-prova",
    VELMASTA_CARTELLE_SCELTE: `${sorgente}:${destinazione}`,
    VELMASTA_RADICI: sorgente,
  });
});
after(async () => {
  await amb.chiudi();
  await modello?.chiudi();
});

test("interview, folders, start at login, scan, plan, run and undo", async () => {
  // The interview: ten questions.
  await premi("Inizia l'intervista");
  await driver.wait(until.elementLocated(campo("Occupazione")), ATTESA);
  await driver.findElement(campo("Occupazione")).sendKeys("fotografa");
  await premi("Avanti");
  for (const passo of [["personale"], ["sì"], ["progetto", "cliente"], ["foto", "pdf&fatture"]]) {
    for (const scelta of passo) await premi(scelta);
    await premi("Avanti");
  }
  await driver.findElement(campo("Separate da virgola")).sendKeys("Clienti");
  await premi("Avanti");
  for (const scelta of ["per anno e mese", "molte e specifiche", "inglese"]) {
    await premi(scelta);
    await premi("Avanti");
  }
  await premi("Fine");
  await attendi(() => existsSync(`${amb.dati}/profile.json`), ATTESA, "profile.json");
  assert.equal(JSON.parse(readFileSync(`${amb.dati}/profile.json`, "utf8")).occupazione, "fotografa");

  // The folders, through the picker's test answers.
  await vedi("Dove deve lavorare l'assistente?");
  await premi("Aggiungi cartella…");
  await premi("Scegli destinazione…");
  await premi("Avanti");
  await vedi("Tutto pronto");
  const impostazioni = JSON.parse(readFileSync(`${amb.dati}/impostazioni.json`, "utf8"));
  assert.deepEqual(impostazioni.sorgenti, [sorgente]);
  assert.equal(impostazioni.destinazione, destinazione);

  // Start at login, then the scan and the plan.
  const casella = await driver.wait(until.elementLocated(By.css("[role=checkbox]")), ATTESA);
  await driver.wait(async () => (await casella.getAttribute("disabled")) === null, ATTESA);
  if ((await casella.getAttribute("aria-checked")) !== "true") await casella.click();
  await premi("Inizia a velmastare");
  const avvio = amb.percorso("config/autostart/com.velmasta.app.desktop");
  await attendi(() => existsSync(avvio), ATTESA, "the autostart entry");
  assert.match(readFileSync(avvio, "utf8"), /^Exec=.*--hidden$/m);

  await premi("Scansiona il PC");
  await vedi("2 file personali trovati");
  await premi("Passo 2: crea il piano con l'AI");
  await driver.wait(until.elementLocated(By.xpath('//*[normalize-space()="Il piano di velmasto"]')), ATTESA);
  assert.equal(modello.richieste.length, 2);

  // The run: the files are where the plan put them.
  await premi("Sistema i file");
  await vedi("2 file spostati.");
  const spostate = [`${destinazione}/Documenti/Fatture/fattura marzo.pdf`, `${destinazione}/Foto/mare è blu.jpg`];
  for (const f of spostate) assert.ok(existsSync(f), f);
  assert.ok(!existsSync(fattura) && !existsSync(foto));
  assert.equal(readFileSync(spostate[0], "utf8"), "%PDF-1.4 fattura");

  // The file manager is asked to show a moved file.
  assert.deepEqual(await amb.chiama("rivela_in_cartella", { path: spostate[1] }), { ok: null });
  await attendi(() => amb.mostrati().length > 0, ATTESA, "the file manager's request");
  assert.deepEqual(amb.mostrati(), [`ShowItems file://${encodeURI(spostate[1])}`]);

  // Undo: the files back.
  await premi("Annulla il velmasto");
  await vedi("Ripristinati 2 file.");
  assert.ok(existsSync(fattura) && existsSync(foto));
  for (const f of spostate) assert.ok(!existsSync(f), f);
});
