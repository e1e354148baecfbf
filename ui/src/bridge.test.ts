import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./bridge";

// The program's window as the page sees it: the shared handler, and a relay that answers the
// page's own messages through `postMessage`, which stands for the program.
function con_gestore(postMessage: (testo: string) => Promise<unknown>) {
  const spia = vi.fn(postMessage);
  window.webkit = { messageHandlers: { velmasta: {} } };
  const rispondi = (d: { id: number }, campo: string, valore: unknown) =>
    window.dispatchEvent(
      new MessageEvent("message", { source: window, data: { velmasta: "risposta", id: d.id, [campo]: valore } }),
    );
  staffetta = (evento: MessageEvent) => {
    const d = evento.data as { velmasta?: string; id: number; testo: string };
    if (d?.velmasta !== "chiamata") return;
    spia(d.testo).then(
      (testo) => rispondi(d, "testo", testo),
      (motivo: unknown) => rispondi(d, "errore", String(motivo)),
    );
  };
  window.addEventListener("message", staffetta);
  return spia;
}

let staffetta: ((evento: MessageEvent) => void) | undefined;

afterEach(() => {
  delete window.webkit;
  if (staffetta) window.removeEventListener("message", staffetta);
  staffetta = undefined;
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

  it("takes no reply that another frame posts", async () => {
    con_gestore(() => new Promise(() => {}));
    const id = new Promise<number>((r) =>
      window.addEventListener("message", (e) => r((e.data as { id: number }).id), { once: true }),
    );
    const chiamata = invoke("carica_impostazioni");
    const finta = { velmasta: "risposta", id: await id, testo: '{"ok":"finta"}' };
    window.dispatchEvent(new MessageEvent("message", { source: null, data: finta }));
    const esito = await Promise.race([chiamata, new Promise((r) => setTimeout(() => r("in attesa"), 50))]);
    expect(esito).toBe("in attesa");
  });

  it("rejects with a text outside the program's window", async () => {
    await expect(invoke("x")).rejects.toBeTypeOf("string");
  });
});
