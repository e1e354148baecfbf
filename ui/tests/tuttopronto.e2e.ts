import { expect, test, type Reply } from "./bridge";
import { READY, toReady } from "./onboarding";

const ok = (v: unknown): Reply => ({ ok: v });
const guasto: Reply = { err: "servizio di avvio non raggiungibile" };

// [start at login, onboarding complete, choice shown, flip it, command sent on confirm]
const CASI: [Reply, Reply, boolean, boolean, string | null][] = [
  [ok(true), ok(true), true, false, null],
  [ok(false), ok(false), true, false, "abilita_autostart"],
  [ok(false), ok(true), false, false, null],
  [ok(false), ok(true), false, true, "abilita_autostart"],
  [ok(true), ok(false), true, true, "disabilita_autostart"],
  [guasto, ok(true), true, false, null],
  [ok(false), guasto, true, false, "abilita_autostart"],
];

for (const [autostart, completo, scelta, cambia, comando] of CASI) {
  test(`start at login ${JSON.stringify(autostart)}, onboarding ${JSON.stringify(completo)}: ${scelta}, flip ${cambia}`, async ({
    bridge,
    page,
  }) => {
    await toReady(bridge, page, {
      stato_autostart: autostart,
      // The page's start-up read says "not complete", so that the onboarding goes on.
      onboarding_completo: [ok(false), completo],
      abilita_autostart: ok(null),
      disabilita_autostart: ok(null),
    });
    await expect(page.getByText("PASSO 3 DI 3")).toBeVisible();
    const casella = page.getByRole("checkbox", { name: /Avvia Velmasta all'accensione del PC/ });
    await expect(casella).toBeEnabled();
    await expect(casella).toHaveAttribute("aria-checked", String(scelta));
    if (cambia) await casella.click();
    await page.getByRole("button", { name: "Inizia a velmastare" }).click();
    await expect(page.getByRole("button", { name: "Scansiona il PC" })).toBeVisible();
    for (const cmd of ["abilita_autostart", "disabilita_autostart"]) {
      expect(await bridge.calls(cmd)).toEqual(cmd === comando ? [{}] : []);
    }
  });
}

test("the choice waits for the answers", async ({ bridge, page }) => {
  await toReady(bridge, page, { stato_autostart: ok(false), onboarding_completo: ok(false) }, ["onboarding_completo"]);
  const casella = page.getByRole("checkbox", { name: /Avvia Velmasta/ });
  await expect(casella).toBeDisabled();
  await expect(page.getByRole("button", { name: "Inizia a velmastare" })).toBeDisabled();
  await bridge.release("onboarding_completo");
  await expect(casella).toHaveAttribute("aria-checked", "true");
  await expect(page.getByRole("button", { name: "Inizia a velmastare" })).toBeEnabled();
});

test("a failed switch is logged, read again, and the scan follows", async ({ bridge, page, consoleErrors }) => {
  await toReady(bridge, page, {
    stato_autostart: ok(false),
    onboarding_completo: ok(false),
    abilita_autostart: { err: "permesso negato" },
  });
  await page.getByRole("button", { name: "Inizia a velmastare" }).click();
  await expect(page.getByRole("button", { name: "Scansiona il PC" })).toBeVisible();
  await expect(page.getByRole("alert")).toHaveCount(0);
  expect(consoleErrors).toContain("avvio automatico non applicato: permesso negato");
  // At start, when shown, on confirming, and the fresh read after the failure.
  await expect.poll(async () => (await bridge.calls("stato_autostart")).length).toBe(4);
});

test("Indietro goes back to the folders", async ({ bridge, page }) => {
  await toReady(bridge, page, READY);
  await page.getByRole("button", { name: "Indietro" }).click();
  await expect(page.getByText("Dove deve lavorare l'assistente?")).toBeVisible();
});
