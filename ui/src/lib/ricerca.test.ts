import { describe, expect, it } from "vitest";
import { inizio_periodo, riga_indice, tempo_relativo, testo_senza_risultati } from "./ricerca";

const ORA = 1_700_000_000;

describe("tempo_relativo", () => {
  it.each([
    [null, "mai"],
    [undefined, "mai"],
    [0, "mai"],
    [ORA, "pochi secondi fa"],
    [ORA - 59, "pochi secondi fa"],
    [ORA + 3600, "pochi secondi fa"],
    [ORA - 60, "1 min fa"],
    [ORA - 3599, "59 min fa"],
    [ORA - 3600, "1 h fa"],
    [ORA - 86399, "23 h fa"],
    [ORA - 86400, "1 giorno fa"],
    [ORA - 2 * 86400 + 1, "1 giorno fa"],
    [ORA - 2 * 86400, "2 giorni fa"],
    [ORA - 400 * 86400, "400 giorni fa"],
  ])("%s is %s", (t, atteso) => {
    expect(tempo_relativo(t, ORA)).toBe(atteso);
  });

  it("reads the clock in whole seconds when not given a time", () => {
    expect(tempo_relativo(Math.floor(Date.now() / 1000) - 120)).toBe("2 min fa");
  });
});

describe("inizio_periodo", () => {
  it.each([
    ["sempre", null],
    ["settimana", ORA - 604_800],
    ["mese", ORA - 2_592_000],
    ["anno", ORA - 31_536_000],
    ["domani", null],
    ["", null],
  ])("%s starts at %s", (id, atteso) => {
    expect(inizio_periodo(id, ORA)).toBe(atteso);
  });
});

describe("the index status line", () => {
  it.each([
    [{ conteggio: 12, aggiornato_il: ORA - 7200, in_aggiornamento: false, datato: false }, "Indice: 12 file · aggiornato 2 h fa"],
    [{ conteggio: 0, aggiornato_il: null, in_aggiornamento: false, datato: true }, "Indice: 0 file · aggiornato mai"],
    [
      { conteggio: 5, aggiornato_il: ORA - 90_000, in_aggiornamento: true, datato: true },
      "Indice: 5 file · aggiornato 1 giorno fa · aggiornamento in corso…",
    ],
  ])("%o", (stato, atteso) => {
    expect(riga_indice(stato, ORA)).toBe(atteso);
  });
});

describe("the line in place of an empty result list", () => {
  it.each([
    ["", null, "Scrivi qualcosa per cercare tra i tuoi file."],
    ["   ", "   ", "Scrivi qualcosa per cercare tra i tuoi file."],
    ["foto", "foto", "Nessun file trovato."],
    ["foto", null, "Sto cercando…"],
    ["foto2", "foto", "Sto cercando…"],
    [" foto", "foto", "Sto cercando…"],
  ])("%j answered %j", (query, risposta, atteso) => {
    expect(testo_senza_risultati(query, risposta)).toBe(atteso);
  });
});
