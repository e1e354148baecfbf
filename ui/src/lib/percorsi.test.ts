import { describe, expect, it } from "vitest";
import { cartella_di, nome_file, percorso_relativo, ultimo_pezzo } from "./percorsi";

describe("path texts", () => {
  it.each([
    ["C:\\Users\\ada\\foto.jpg", "foto.jpg", "C:\\Users\\ada"],
    ["/home/ada/foto.jpg", "foto.jpg", "/home/ada"],
    ["C:\\Users\\ada\\Progetti\\\\", "Progetti", "C:\\Users\\ada"],
    ["D:\\misto/sotto\\file.txt", "file.txt", "D:\\misto/sotto"],
    ["solo-nome.txt", "solo-nome.txt", "solo-nome.txt"],
    ["", "", ""],
  ])("%s: name %s, folder %s", (percorso, nome, cartella) => {
    expect(nome_file(percorso)).toBe(nome);
    expect(cartella_di(percorso)).toBe(cartella);
  });

  it.each([
    ["C:\\Ordinati\\Lavoro\\2024\\f.pdf", "C:\\Ordinati", "Lavoro\\2024"],
    ["C:\\Ordinati\\Lavoro\\f.pdf", "c:\\ordinati\\", "Lavoro"],
    ["C:\\Ordinati\\f.pdf", "C:\\Ordinati", "(la cartella principale)"],
    ["/srv/ordinati/foto/f.jpg", "/srv/ordinati", "foto"],
    ["C:\\Altrove\\f.pdf", "C:\\Ordinati", "C:\\Altrove"],
    ["C:\\Ordinati\\f.pdf", "", "C:\\Ordinati"],
    ["C:\\Ordinati\\f.pdf", "\\\\", "C:\\Ordinati"],
  ])("%s seen from %s is %s", (percorso, radice, atteso) => {
    expect(percorso_relativo(percorso, radice)).toBe(atteso);
  });

  it.each([
    ["C:\\a\\b.txt", "b.txt"],
    ["/a/b.txt", "b.txt"],
    ["C:\\a\\", ""],
    ["nome", "nome"],
  ])("last piece of %s is %s", (percorso, atteso) => {
    expect(ultimo_pezzo(percorso)).toBe(atteso);
  });
});
