import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  cartella_o_cartelle,
  conta_file,
  data_estesa,
  testo_file_trovati,
  testo_non_spostati,
  testo_ripristino,
  testo_spostati,
} from "./testi";

describe("counts and plural texts", () => {
  it.each([
    [0, "0 file", "cartelle", "0 file personali trovati", "0 file spostati.", "0 non spostati"],
    [1, "1 file", "cartella", "1 file personale trovato", "1 file spostato.", "1 non spostato"],
    [2, "2 file", "cartelle", "2 file personali trovati", "2 file spostati.", "2 non spostati"],
    [1234, "1234 file", "cartelle", "1234 file personali trovati", "1234 file spostati.", "1234 non spostati"],
  ])("%d", (n, file, cartelle, trovati, spostati, non_spostati) => {
    expect(conta_file(n)).toBe(file);
    expect(cartella_o_cartelle(n)).toBe(cartelle);
    expect(testo_file_trovati(n)).toBe(trovati);
    expect(testo_spostati(n)).toBe(spostati);
    expect(testo_non_spostati(n)).toBe(non_spostati);
  });

  const conflitto = { file: "a.txt", motivo: "esiste già" };
  it.each([
    [1, 0, "Ripristinato 1 file."],
    [0, 0, "Ripristinati 0 file."],
    [5, 1, "Ripristinati 5 file. 1 conflitto."],
    [1, 3, "Ripristinato 1 file. 3 conflitti."],
  ])("%d restored, %d conflicts", (ripristinati, n, atteso) => {
    const conflitti = Array.from({ length: n }, () => conflitto);
    expect(testo_ripristino({ ripristinati, conflitti })).toBe(atteso);
  });
});

describe("data_estesa", () => {
  beforeAll(() => {
    vi.stubEnv("TZ", "Europe/Rome");
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it.each([
    [1709647620, "05 marzo 2024", "15:07"],
    [1719842700, "01 luglio 2024", "16:05"],
  ])("%d is %s at %s in Italian local time", (secondi, giorno, ora) => {
    const testo = data_estesa(secondi);
    expect(testo.startsWith(giorno)).toBe(true);
    expect(testo.endsWith(ora)).toBe(true);
  });
});
