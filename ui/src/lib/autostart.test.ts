import { describe, expect, it, vi } from "vitest";
import { scelta_iniziale } from "./autostart";

type Esito = boolean | "fallisce";
const risposta = (e: Esito) => () => (e === "fallisce" ? Promise.reject("no") : Promise.resolve(e));

describe("scelta_iniziale", () => {
  it.each<[Esito, Esito, boolean]>([
    [true, false, true],
    [true, true, true],
    [false, false, true],
    [false, true, false],
    ["fallisce", true, true],
    [false, "fallisce", true],
  ])("start at login %s, onboarding complete %s: %s", async (autostart, completo, atteso) => {
    await expect(scelta_iniziale(risposta(autostart), risposta(completo))).resolves.toBe(atteso);
  });

  it("does not ask about the onboarding when start at login is on", async () => {
    const completo = vi.fn(() => Promise.resolve(true));
    await scelta_iniziale(() => Promise.resolve(true), completo);
    expect(completo).not.toHaveBeenCalled();
  });
});
