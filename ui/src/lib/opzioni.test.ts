import { describe, expect, it } from "vitest";
import { blocco_sorveglianza, riga_opzione } from "./opzioni";

const TUTTO_IL_PC =
  "Non disponibile quando sorvegli tutto il PC: i file nuovi vengono sistemati all'accensione.";
const IGNOTE = "Non riesco a leggere le impostazioni delle cartelle.";
const SCONOSCIUTO = "Non riesco a leggere come è messa questa opzione.";

describe("the line under a switch", () => {
  it.each([
    [true, false, undefined, "descrizione"],
    [false, false, undefined, "descrizione"],
    [null, false, undefined, SCONOSCIUTO],
    [null, false, "il motivo", SCONOSCIUTO],
    [true, false, "il motivo", "il motivo"],
    [null, true, "bloccata", "bloccata"],
    [null, true, undefined, "descrizione"],
  ])("value %s, locked %s, reason %s", (attivo, bloccato, ragioneBlocco, atteso) => {
    expect(riga_opzione({ descrizione: "descrizione", attivo, bloccato, ragioneBlocco })).toBe(atteso);
  });
});

describe("the watch row", () => {
  it.each([
    [true, null, { bloccato: true, ragioneBlocco: TUTTO_IL_PC }],
    [true, "un motivo", { bloccato: true, ragioneBlocco: TUTTO_IL_PC }],
    [null, "un motivo", { bloccato: true, ragioneBlocco: IGNOTE }],
    [false, null, { bloccato: false }],
    [false, "un motivo", { bloccato: false, ragioneBlocco: "un motivo" }],
  ])("whole computer %s, reason %s", (tuttoIlPc, motivo, atteso) => {
    expect(blocco_sorveglianza(tuttoIlPc, motivo)).toEqual(atteso);
  });
});
