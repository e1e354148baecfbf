import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, FIRST_START, test } from "./bridge";
import { PROFILE, READY } from "./onboarding";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(ui, "dist");

// The policy the program itself sends: the string literals of POLITICA_CONTENUTI, joined.
function politica_del_programma(): string {
  const sorgente = readFileSync(join(ui, "..", "src", "lib", "risorse.hpp"), "utf8");
  const inizio = sorgente.indexOf("POLITICA_CONTENUTI =");
  const definizione = sorgente.slice(inizio, sorgente.indexOf('";', inizio) + 1);
  return [...definizione.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join("");
}

test("the built page is the entry page, the icon, one style sheet and one script", async ({ bridge, page }) => {
  const risposta = await bridge.open();
  expect(risposta!.headers()["content-security-policy"]).toBe(politica_del_programma());
  expect(readdirSync(dist).sort()).toEqual(["assets", "index.html", "velmasta.svg"]);
  const assets = readdirSync(join(dist, "assets"));
  expect(assets).toHaveLength(2);
  // By kind, not by sorted name: the content hashes decide the names' order.
  const css = assets.find((a) => a.endsWith(".css"));
  const js = assets.find((a) => a.endsWith(".js"));
  expect(css).toMatch(/^index-[\w-]{8}\.css$/);
  expect(js).toMatch(/^index-[\w-]{8}\.js$/);
  // The whole interface is one script that the program carries; keep it lean.
  expect(statSync(join(dist, "assets", js!)).size).toBeLessThan(400_000);

  await expect(page.locator("html")).toHaveAttribute("lang", "en");
  await expect(page.locator('link[rel="icon"][type="image/svg+xml"]')).toHaveAttribute("href", "/velmasta.svg");
  await expect(page.locator(`script[type="module"][crossorigin][src="/assets/${js}"]`)).toHaveCount(1);
  await expect(page.locator(`link[rel="stylesheet"][crossorigin][href="/assets/${css}"]`)).toHaveCount(1);
  expect((await page.request.get("/velmasta.svg")).ok()).toBe(true);
});

test("a first start reads the program's state and offers only the interview", async ({ bridge, page }) => {
  await bridge.open();
  await expect(page.getByRole("heading", { name: "Velmasta" })).toBeVisible();
  await expect(page.getByRole("button", { name: "Inizia l'intervista" })).toBeVisible();
  await expect(page.getByRole("button", { name: "Usa il profilo salvato" })).toHaveCount(0);
  for (const cmd of Object.keys(FIRST_START)) expect(await bridge.calls(cmd)).toEqual([{}]);
});

test("a saved profile is offered again or reused", async ({ bridge, page }) => {
  await bridge.open(READY);
  await page.getByRole("button", { name: "Rifai l'intervista" }).click();
  await expect(page.getByLabel("Occupazione")).toHaveValue(PROFILE.occupazione);
  await expect(page.getByText("PASSO 1 DI 3")).toBeVisible();

  await page.reload();
  await page.getByRole("button", { name: "Usa il profilo salvato" }).click();
  await expect(page.getByText("Dove deve lavorare l'assistente?")).toBeVisible();
});

test("a completed onboarding opens the everyday frame; the version comes when it answers", async ({
  bridge,
  page,
}) => {
  await bridge.open({ onboarding_completo: { ok: true } }, ["plugin:app|version"]);
  await expect(page.getByRole("heading", { name: "Dashboard" })).toBeVisible();
  const versione = page.getByRole("complementary").getByText(/^Velmasta /);
  await expect(versione).toHaveText("Velmasta ");
  await bridge.release("plugin:app|version");
  await expect(versione).toHaveText("Velmasta 1.0.6");
});

test("a late completion answer jumps to the everyday frame from the onboarding", async ({ bridge, page }) => {
  await bridge.open({ onboarding_completo: { ok: true } }, ["onboarding_completo"]);
  await page.getByRole("button", { name: "Inizia l'intervista" }).click();
  await expect(page.getByText("DOMANDA 1 DI 10")).toBeVisible();
  await bridge.release("onboarding_completo");
  await expect(page.getByRole("heading", { name: "Dashboard" })).toBeVisible();
});

test("failed start-up reads keep the welcome card; only start at login is logged", async ({
  bridge,
  page,
  consoleErrors,
}) => {
  const guasto = { err: "cartella dati non trovata: HOME non impostata" };
  await bridge.open({
    load_profile: guasto,
    carica_impostazioni: guasto,
    onboarding_completo: guasto,
    stato_autostart: guasto,
    "plugin:app|version": guasto,
  });
  await expect(page.getByRole("button", { name: "Inizia l'intervista" })).toBeVisible();
  await expect
    .poll(() => consoleErrors)
    .toEqual(["stato avvio automatico illeggibile: cartella dati non trovata: HOME non impostata"]);
  await expect(page.getByRole("alert")).toHaveCount(0);
});
