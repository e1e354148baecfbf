// The page's only way to the program: the web view's message handler "velmasta". Every call
// is answered with the JSON text {"ok": REPLY} or {"err": "TEXT"}.

interface Gestore {
  postMessage(testo: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { velmasta?: Gestore } };
  }
}

type Risposta = { ok: unknown } | { err: string };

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
  const gestore = window.webkit?.messageHandlers?.velmasta;
  if (!gestore) throw "gestore velmasta non disponibile";
  let testo: unknown;
  try {
    testo = await gestore.postMessage(JSON.stringify({ cmd, args }));
  } catch (motivo) {
    throw String(motivo);
  }
  const risposta = leggi_risposta(testo);
  if ("err" in risposta) throw risposta.err;
  return risposta.ok as T;
}
