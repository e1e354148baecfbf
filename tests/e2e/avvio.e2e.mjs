// The real program under WebDriver: its page, the bridge, the picker's test answers, the
// file manager, the window kept alive by a close where a tray shows the icon.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { ATTESA, Ambiente, attendi } from "./supporto.mjs";

const amb = new Ambiente();
let driver;

before(async () => {
  await amb.gestoreFile();
  await amb.trayFinto("notifiche");
  driver = await amb.programma({
    VELMASTA_CARTELLE_SCELTE: `${amb.percorso("uno")}::${amb.percorso("due è")}`,
  });
});
after(() => amb.chiudi());

test("the first screen renders from the embedded interface", async () => {
  const titolo = await driver.wait(until.elementLocated(By.css("#root h1, #root h2, #root [role=heading]")), ATTESA);
  assert.ok((await titolo.getText()).length > 0);
  assert.match(await driver.getCurrentUrl(), /^velmasta:\/\/localhost\//);
});

test("WebDriver's scripts run under the policy, and an injected inline script does not", async () => {
  const r = await driver.executeScript(`
    const s = document.createElement("script");
    s.textContent = "window.iniettato = true";
    document.body.appendChild(s);
    let e = "permessa"; try { eval("1"); } catch (x) { e = x.name; }
    return [window.iniettato === undefined, e];`);
  assert.deepEqual(r, [true, "EvalError"]);
});

test("the bridge answers values and refusals", async () => {
  assert.deepEqual(await amb.chiama("plugin:app|version"), { ok: "1.0.6" });
  assert.deepEqual(await amb.chiama("plugin:process|exit"), {
    err: "Command plugin:process|exit not allowed by ACL",
  });
  assert.deepEqual(await amb.chiama("Carica_impostazioni"), {
    err: "Command Carica_impostazioni not found",
  });
});

test("the picker answers from the test's list, then as cancelled", async () => {
  const scegli = () => amb.chiama("plugin:dialog|open", { options: { directory: true, multiple: false } });
  assert.deepEqual(await scegli(), { ok: amb.percorso("uno") });
  assert.deepEqual(await scegli(), { ok: null });
  assert.deepEqual(await scegli(), { ok: amb.percorso("due è") });
  assert.deepEqual(await scegli(), { ok: null });
});

test("with a tray, closing the window hides it; Apri shows the same page with its state", async () => {
  await driver.executeScript("window.statoDellaPagina = 'ancora qui'");
  await attendi(() => amb.finestra("stato") === "visibile", ATTESA, "the window shown");
  amb.finestra("chiudi");
  await attendi(() => amb.finestra("stato") === "nascosta", ATTESA, "the window hidden");
  amb.tray("Apri");
  await attendi(() => amb.finestra("stato") === "visibile", ATTESA, "the window shown again");
  assert.equal(await driver.executeScript("return window.statoDellaPagina"), "ancora qui");
});
