import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./bridge";

function con_gestore(postMessage: (testo: string) => Promise<unknown>) {
  const spia = vi.fn(postMessage);
  window.webkit = { messageHandlers: { velmasta: { postMessage: spia } } };
  return spia;
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("posts the command and its arguments as one JSON text", async () => {
    const spia = con_gestore(async () => '{"ok":null}');
    await invoke("imposta_notifiche", { attive: true });
    expect(spia).toHaveBeenCalledWith('{"cmd":"imposta_notifiche","args":{"attive":true}}');
    await invoke("stato_diario");
    expect(spia).toHaveBeenLastCalledWith('{"cmd":"stato_diario","args":{}}');
  });

  it.each([
    ['{"ok":{"attiva":false,"motivo":null}}', { attiva: false, motivo: null }],
    ['{"ok":null}', null],
    ['{"ok":"C:\\\\dati\\\\plan.json"}', "C:\\dati\\plan.json"],
    ['{"ok":[]}', []],
  ])("resolves %s with its value", async (risposta, valore) => {
    con_gestore(async () => risposta);
    await expect(invoke("x")).resolves.toEqual(valore);
  });

  it.each([
    ['{"err":"Velmasto già in corso, riprova tra poco."}', "Velmasto già in corso, riprova tra poco."],
    ['{"err":"Command nulla not found"}', "Command nulla not found"],
  ])("rejects %s with the bare text", async (risposta, testo) => {
    con_gestore(async () => risposta);
    const motivo = await invoke("x").catch((e: unknown) => e);
    expect(motivo).toBe(testo);
  });

  it("rejects with the text of a failing shell, never an Error", async () => {
    con_gestore(async () => {
      throw new Error("web view gone");
    });
    const motivo = await invoke("x").catch((e: unknown) => e);
    expect(motivo).toBe("Error: web view gone");
  });

  it.each(["not json", '{"altro":1}', "42"])("rejects the unreadable reply %s with a text", async (r) => {
    con_gestore(async () => r);
    const motivo = await invoke("x").catch((e: unknown) => e);
    expect(typeof motivo).toBe("string");
  });

  it("rejects with a text outside the program's window", async () => {
    await expect(invoke("x")).rejects.toBeTypeOf("string");
  });
});
