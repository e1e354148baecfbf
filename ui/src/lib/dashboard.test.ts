import { describe, expect, it } from "vitest";
import type { StatoDiario } from "../tipi";
import { contatori, riga_dashboard, riga_estensioni, testo_altri, titolo_estensioni } from "./dashboard";

function riepilogo(totale: number, ultimo: number | null, righe: number): StatoDiario {
  return {
    annullabile: ultimo !== null,
    ultimo: ultimo === null ? null : { id_run: "r", spostati: ultimo, creato: 1 },
    totale_spostati: totale,
    ultimi_spostamenti: Array.from({ length: righe }, (_, i) => ({ da: `a${i}`, a: `b${i}`, rinominato: false })),
    ultime_cartelle_create: [],
  };
}

const esito = (spostati: number) => ({ spostati, falliti: [], id_run: "" });

describe("the dashboard's line", () => {
  it.each([
    [true, esito(4), "Sto controllando i file nuovi…"],
    [false, null, "Nessun file nuovo da sistemare."],
    [false, esito(0), "Nessun file nuovo da sistemare."],
    [false, esito(1), "Appena sistemati 1 file nuovi."],
    [false, esito(12), "Appena sistemati 12 file nuovi."],
  ])("busy %s, last pass %o", (occupato, giro, atteso) => {
    expect(riga_dashboard(occupato, giro)).toBe(atteso);
  });
});

describe("the unplaced extensions notice", () => {
  it.each([
    [["xyz"], "C'è un tipo di file che non so ancora sistemare", ".xyz — questi file restano dove sono, non li sposto e non li perdo."],
    [
      ["xyz", "abc", "q1"],
      "Ci sono dei tipi di file che non so ancora sistemare",
      ".xyz, .abc, .q1 — questi file restano dove sono, non li sposto e non li perdo.",
    ],
  ])("%j", (estensioni, titolo, riga) => {
    expect(titolo_estensioni(estensioni.length)).toBe(titolo);
    expect(riga_estensioni(estensioni)).toBe(riga);
  });
});

describe("the counters", () => {
  it.each([
    [null, 0, [0, "file sistemati in totale"], [0, "nell'ultimo giro"], [0, "cartelle sorvegliate"]],
    [riepilogo(1, 1, 1), 1, [1, "file sistemato in totale"], [1, "nell'ultimo giro"], [1, "cartella sorvegliata"]],
    [riepilogo(40, null, 0), 3, [40, "file sistemati in totale"], [0, "nell'ultimo giro"], [3, "cartelle sorvegliate"]],
    [riepilogo(40, 8, 5), 2, [40, "file sistemati in totale"], [8, "nell'ultimo giro"], [2, "cartelle sorvegliate"]],
  ])("%o with %d folders", (stato, sorgenti, ...attesi) => {
    const dati = contatori(stato, sorgenti);
    expect(dati.map((c) => [c.numero, c.etichetta])).toEqual(attesi);
    expect(dati.map((c) => [c.vaiA, c.sezione])).toEqual([
      ["lo storico completo", "storico"],
      ["il dettaglio dell'ultimo giro", "storico"],
      ["le cartelle", "cartelle"],
    ]);
  });
});

describe("the remark on the moves beyond the lines", () => {
  it.each([
    [riepilogo(8, 8, 5), "…e altri 3 file."],
    [riepilogo(6, 6, 5), "…e un altro file."],
    [riepilogo(5, 5, 5), null],
    [riepilogo(2, 2, 2), null],
    [riepilogo(0, null, 0), null],
  ])("%o", (stato, atteso) => {
    expect(testo_altri(stato)).toBe(atteso);
  });
});
