import { expect, test, type Bridge, type Reply, type Script } from "./bridge";
import { toReady } from "./onboarding";

const CHECK = "plugin:updater|check";
const INSTALL = "plugin:updater|download_and_install";
const RESTART = "plugin:process|restart";

const UPDATE = {
  risorsa: 7,
  versione_attuale: "1.0.6",
  version: "1.0.7",
  data: "2025-05-01T10:00:00Z",
  note: "Novità",
  manifesto: { version: "1.0.7" },
};

const strip = (page: Bridge["page"]) => page.getByText("Disponibile Velmasta ", { exact: false });

const NO_UPDATE: [string, Reply][] = [
  ["null", { ok: null }],
  ["a missing updater", { err: "Command check not found" }],
  ["a failed check", { err: "risposta HTTP 500 da https://updates.velmasta.app/latest.json" }],
];
for (const [name, reply] of NO_UPDATE) {
  test(`no strip and no error on ${name}`, async ({ bridge, page }) => {
    await bridge.open({ [CHECK]: reply });
    expect(await bridge.called(CHECK)).toEqual({});
    await expect(page.getByRole("button", { name: "Inizia l'intervista" })).toBeVisible();
    await expect(strip(page)).toHaveCount(0);
    await expect(page.getByRole("alert")).toHaveCount(0);
  });
}

test("a newer version shows the strip with its version above the onboarding", async ({ bridge, page }) => {
  await bridge.open({ [CHECK]: { ok: UPDATE } });
  await expect(page.getByText("Disponibile Velmasta 1.0.7", { exact: true })).toBeVisible();
  await expect(page.getByRole("button", { name: "Aggiorna ora" })).toBeEnabled();
  await expect(page.getByRole("button", { name: "Più tardi" })).toBeEnabled();
  // Moving on through the onboarding keeps the banner: no second check.
  await page.getByRole("button", { name: "Inizia l'intervista" }).click();
  await expect(page.getByText("Disponibile Velmasta 1.0.7")).toBeVisible();
  expect(await bridge.calls(CHECK)).toHaveLength(1);
});

test("the everyday mode has a banner of its own, at the top of the main area", async ({ bridge, page }) => {
  await bridge.open({ [CHECK]: [{ ok: null }, { ok: UPDATE }], onboarding_completo: { ok: true } }, [
    "onboarding_completo",
  ]);
  await bridge.called(CHECK);
  await bridge.release("onboarding_completo");
  await expect(page.getByRole("main").getByText("Disponibile Velmasta 1.0.7")).toBeVisible();
  expect(await bridge.calls(CHECK)).toHaveLength(2);
});

test("\"tuttopronto\" shows no banner, and the onboarding after it checks again", async ({ bridge, page }) => {
  await toReady(bridge, page, { [CHECK]: { ok: UPDATE } });
  await expect(strip(page)).toHaveCount(0);
  await page.getByRole("button", { name: "Indietro" }).click();
  await expect(page.getByText("Disponibile Velmasta 1.0.7")).toBeVisible();
  expect(await bridge.calls(CHECK)).toHaveLength(2);
});

test("\"Più tardi\" hides the strip for the rest of the everyday mode", async ({ bridge, page }) => {
  await bridge.open({ [CHECK]: { ok: UPDATE }, onboarding_completo: { ok: true } });
  await expect(page.getByRole("main").getByText("Disponibile Velmasta 1.0.7")).toBeVisible();
  const checks = (await bridge.calls(CHECK)).length;
  await page.getByRole("button", { name: "Più tardi" }).click();
  await expect(strip(page)).toHaveCount(0);
  await page.getByRole("button", { name: "Storico", exact: true }).click();
  await page.getByRole("button", { name: "Dashboard", exact: true }).click();
  await expect(strip(page)).toHaveCount(0);
  // Moving between sections keeps the banner and does not check again.
  expect(await bridge.calls(CHECK)).toHaveLength(checks);
  expect(await bridge.calls(INSTALL)).toEqual([]);
});

test("\"Aggiorna ora\" installs with the handle, then restarts", async ({ bridge, page }) => {
  await bridge.open({ [CHECK]: { ok: UPDATE }, [INSTALL]: { ok: null }, [RESTART]: { ok: null } }, [INSTALL]);
  await page.getByRole("button", { name: "Aggiorna ora" }).click();
  expect(await bridge.called(INSTALL)).toEqual({ risorsa: 7 });
  await expect(page.getByRole("button", { name: "Aggiornamento…" })).toBeDisabled();
  await expect(page.getByRole("button", { name: "Più tardi" })).toBeDisabled();
  expect(await bridge.calls(RESTART)).toEqual([]);
  await bridge.release(INSTALL);
  expect(await bridge.called(RESTART)).toEqual({});
});

const FAILURES: [string, Script][] = [
  ["install", { [INSTALL]: { err: "firma dell'aggiornamento non valida" } }],
  ["restart", { [INSTALL]: { ok: null }, [RESTART]: { err: "impossibile riavviare" } }],
];
for (const [name, script] of FAILURES) {
  test(`a failed ${name} hides the strip without a message`, async ({ bridge, page }) => {
    await bridge.open({ [CHECK]: { ok: UPDATE }, ...script });
    await page.getByRole("button", { name: "Aggiorna ora" }).click();
    await bridge.called(INSTALL);
    await expect(strip(page)).toHaveCount(0);
    await expect(page.getByRole("alert")).toHaveCount(0);
    await expect(page.getByRole("button", { name: "Inizia l'intervista" })).toBeVisible();
    expect(await bridge.calls(RESTART)).toHaveLength(RESTART in script ? 1 : 0);
  });
}
