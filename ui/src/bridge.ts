// The page's only way to the program. The program puts a relay into its window's top frame, in
// a script world of its own: the page posts {velmasta: "chiamata", id, testo} to its own window,
// testo being the JSON text {"cmd", "args"}, and the relay posts back {velmasta: "risposta", id,
// testo} with the JSON text {"ok": REPLY} or {"err": "TEXT"} (or errore, when the call itself
// failed). The relay serves only the top frame's own document; the handler "velmasta" that every
// frame sees refuses every call, and tells that the page runs in the program's window.

declare global {
  interface Window {
    webkit?: { messageHandlers?: { velmasta?: unknown } };
  }
}

type Risposta = { ok: unknown } | { err: string };

interface InAttesa {
  risolvi(testo: unknown): void;
  rifiuta(motivo: string): void;
}

const in_attesa = new Map<number, InAttesa>();
let ultima_chiamata = 0;
let in_ascolto = false;

function alla_risposta(evento: MessageEvent) {
  // Only the relay of this window answers: what another frame posts here is not a reply.
  if (evento.source !== window) return;
  const d: unknown = evento.data;
  if (typeof d !== "object" || d === null || !("velmasta" in d) || d.velmasta !== "risposta") return;
  if (!("id" in d) || typeof d.id !== "number") return;
  const chiamata = in_attesa.get(d.id);
  if (!chiamata) return;
  in_attesa.delete(d.id);
  if ("errore" in d) chiamata.rifiuta(String(d.errore));
  else chiamata.risolvi("testo" in d ? d.testo : undefined);
}

function invia(testo: string): Promise<unknown> {
  if (!in_ascolto) {
    window.addEventListener("message", alla_risposta);
    in_ascolto = true;
  }
  const id = ++ultima_chiamata;
  return new Promise((risolvi, rifiuta) => {
    in_attesa.set(id, { risolvi, rifiuta });
    window.postMessage({ velmasta: "chiamata", id, testo }, window.location.origin);
  });
}

// Throws a plain string, like every failure of invoke.
function leggi_risposta(testo: unknown): Risposta {
  let risposta: unknown;
  try {
    risposta = JSON.parse(String(testo));
  } catch (motivo) {
    throw String(motivo);
  }
  if (typeof risposta === "object" && risposta !== null) {
    if ("err" in risposta && typeof risposta.err === "string") return { err: risposta.err };
    if ("ok" in risposta) return { ok: risposta.ok };
  }
  throw `risposta non valida: ${String(testo)}`;
}

// Resolves with the command's reply, or rejects with the error text as a plain string: the page
// shows it as it came, and an Error would add its own prefix.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!window.webkit?.messageHandlers?.velmasta) throw "gestore velmasta non disponibile";
  const risposta = leggi_risposta(await invia(JSON.stringify({ cmd, args })));
  if ("err" in risposta) throw risposta.err;
  return risposta.ok as T;
}
