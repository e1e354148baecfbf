import { describe, expect, it } from "vitest";
import type { PianoVelmasto } from "../tipi";
import { costruisci_albero, type Nodo } from "./albero";

function piano(...destinazioni: string[]): PianoVelmasto {
  return {
    creato: 0,
    modello: { struttura: "m", assegnazione: "m" },
    cartelle: [],
    spostamenti: destinazioni.map((destinazione, i) => ({
      origine: `C:\\in\\f${i}.txt`,
      destinazione,
      motivo: "",
    })),
    da_rivedere: 0,
  };
}

// The tree as nested names with the files (by index) each node holds.
function forma(nodo: Nodo): unknown {
  return {
    [nodo.nome]: [
      ...[...nodo.figli.values()].map(forma),
      ...nodo.file.map((s) => s.origine.replace(/^.*\\f|\.txt$/g, "")),
    ],
  };
}

describe("costruisci_albero", () => {
  it.each<[string, string[], unknown]>([
    ["all in one nested folder", ["Lavoro/Fatture", "Lavoro/Fatture"], { "": [{ Lavoro: [{ Fatture: ["0", "1"] }] }] }],
    [
      "children in order of first appearance",
      ["B/x", "A", "B/y", "B/x"],
      { "": [{ B: [{ x: ["0", "3"] }, { y: ["2"] }] }, { A: ["1"] }] },
    ],
    ["empty pieces dropped", ["/Foto//2024/", "Foto/2024"], { "": [{ Foto: [{ "2024": ["0", "1"] }] }] }],
    ["empty or slashes only stay at the root", ["", "///", "Doc"], { "": [{ Doc: ["2"] }, "0", "1"] }],
    ["a backslash is part of a name", ["Lavoro\\Fatture/2024"], { "": [{ "Lavoro\\Fatture": [{ "2024": ["0"] }] }] }],
    ["names differ by case", ["foto", "Foto"], { "": [{ foto: ["0"] }, { Foto: ["1"] }] }],
  ])("%s", (_, destinazioni, atteso) => {
    expect(forma(costruisci_albero(piano(...destinazioni)))).toEqual(atteso);
  });
});
