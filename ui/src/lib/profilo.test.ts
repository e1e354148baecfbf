import { describe, expect, it } from "vitest";
import { alterna, dividi_virgole } from "./profilo";

describe("dividi_virgole", () => {
  it.each([
    ["Clienti, Fatture, Personale", ["Clienti", "Fatture", "Personale"]],
    ["  Clienti ,, Fatture ,", ["Clienti", "Fatture"]],
    ["Progetti/BrandX", ["Progetti/BrandX"]],
    ["", []],
    [" , ,", []],
    ["a b , c", ["a b", "c"]],
  ])("%j", (testo, atteso) => {
    expect(dividi_virgole(testo)).toEqual(atteso);
  });
});

describe("alterna", () => {
  it.each([
    [[], "data", ["data"]],
    [["data"], "cliente", ["data", "cliente"]],
    [["data", "cliente"], "data", ["cliente"]],
    [["a", "b", "c"], "b", ["a", "c"]],
  ])("%j with %s gives %j", (scelti, valore, atteso) => {
    expect(alterna(scelti, valore)).toEqual(atteso);
  });
});
