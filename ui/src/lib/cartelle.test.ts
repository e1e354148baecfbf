import { describe, expect, it } from "vitest";
import { aggiungi_sorgente, controlla_cartelle } from "./cartelle";

const NESSUNA_DESTINAZIONE = "Scegli una cartella di destinazione.";
const NESSUNA_SORGENTE = "Aggiungi almeno una cartella sorgente, oppure scegli «Tutto il PC».";

describe("controlla_cartelle", () => {
  it.each<[string, string[], boolean, string, string | null]>([
    ["destination first, even with no source", [], false, "", NESSUNA_DESTINAZIONE],
    ["blank destination", ["C:\\In"], false, "  ", NESSUNA_DESTINAZIONE],
    ["no source", [], false, "C:\\Out", NESSUNA_SORGENTE],
    ["whole computer needs no source", [], true, "C:\\Out", null],
    ["sources and destination", ["C:\\In"], false, "C:\\Out", null],
  ])("%s", (_, sorgenti, tutto_il_pc, destinazione, atteso) => {
    expect(controlla_cartelle({ sorgenti, tutto_il_pc, destinazione })).toBe(atteso);
  });
});

describe("aggiungi_sorgente", () => {
  it.each<[string[], string | null, string[]]>([
    [[], "C:\\A", ["C:\\A"]],
    [["C:\\A"], "C:\\B", ["C:\\A", "C:\\B"]],
    [["C:\\A"], "C:\\A", ["C:\\A"]],
    [["C:\\A"], "c:\\a", ["C:\\A", "c:\\a"]],
    [["C:\\A"], null, ["C:\\A"]],
  ])("%j plus %j", (sorgenti, scelta, atteso) => {
    expect(aggiungi_sorgente(sorgenti, scelta)).toEqual(atteso);
  });
});
