import { describe, expect, it } from "vitest";
import type { VoceDiario } from "../tipi";
import { filtra_storico, riga_storico, testo_cartelle_nuove } from "./storico";

function giro(id_run: string, ...spostamenti: [string, string][]): VoceDiario {
  return {
    id_run,
    creato: 1_700_000_000,
    destinazione_root: "C:\\Ordinati",
    spostamenti: spostamenti.map(([da, a]) => ({ da, a, rinominato: false })),
    cartelle_create: [],
  };
}

const GIRI = [
  giro("r2", ["C:\\Download\\Fattura.PDF", "C:\\Ordinati\\Lavoro\\Fattura.PDF"], ["C:\\Download\\gatto.jpg", "C:\\Ordinati\\Foto\\gatto.jpg"]),
  giro("r1", ["C:\\Desktop\\appunti.txt", "C:\\Ordinati\\Scuola\\appunti.txt"]),
];

describe("filtra_storico", () => {
  it.each([
    ["", [["r2", 2], ["r1", 1]]],
    ["   ", [["r2", 2], ["r1", 1]]],
    ["fattura", [["r2", 1]]],
    ["  GATTO ", [["r2", 1]]],
    ["download", [["r2", 2]]],
    ["scuola", [["r1", 1]]],
    ["ordinati", [["r2", 2], ["r1", 1]]],
    ["nessuno", []],
  ])("%j keeps %j", (filtro, atteso) => {
    const mostrati = filtra_storico(GIRI, filtro);
    expect(mostrati.map((g) => [g.id_run, g.spostamenti.length])).toEqual(atteso);
  });

  it("shows nothing while the journal has not been read", () => {
    expect(filtra_storico(null, "")).toEqual([]);
    expect(filtra_storico(null, "x")).toEqual([]);
  });

  it("leaves the runs it was given untouched", () => {
    filtra_storico(GIRI, "gatto");
    expect(GIRI[0]!.spostamenti).toHaveLength(2);
  });
});

describe("the history's texts", () => {
  it.each([
    [null, "Sto leggendo il diario…"],
    [[], "Non è ancora stato sistemato niente."],
    [[giro("a", ["x", "y"])], "1 file in un giro."],
    [GIRI, "3 file in 2 giri."],
  ])("%j", (giri, atteso) => {
    expect(riga_storico(giri)).toBe(atteso);
  });

  it.each([
    [1, "1 cartella nuova"],
    [4, "4 cartelle nuove"],
  ])("%d new folders", (n, atteso) => {
    expect(testo_cartelle_nuove(n)).toBe(atteso);
  });
});
