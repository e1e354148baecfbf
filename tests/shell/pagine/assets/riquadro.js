// Loaded into the frames of the test: tries every way to the program that a frame has, and
// reports what came back to the top frame. A first-level frame also opens a nested one and
// puts itself into it.
const messaggio = (cmd) => JSON.stringify({ cmd, args: {} });
const attendi = (ms) => new Promise((r) => setTimeout(r, ms));

async function prova() {
  const esiti = {};
  const gestore = window.webkit?.messageHandlers?.velmasta;
  for (const cmd of ["plugin:event|emit_to", "carica_impostazioni"]) {
    esiti[cmd] = gestore
      ? await gestore.postMessage(messaggio(cmd)).catch((e) => `rifiutata: ${e}`)
      : "nessun gestore";
  }
  // The relay's own words, to the top frame and to this frame's own window.
  const risposte = [];
  window.addEventListener("message", (e) => {
    if (e.data?.velmasta === "risposta") risposte.push(e.data);
  });
  const chiamata = { velmasta: "chiamata", id: 1, testo: messaggio("plugin:event|emit_to") };
  window.top.postMessage(chiamata, "*");
  window.postMessage(chiamata, "*");
  await attendi(500);
  esiti.staffetta = risposte;
  const annidato = window.parent !== window.top;
  // self.origin is the document's own origin: "null" when it is opaque.
  window.top.postMessage({ riquadro: location.href, origine: self.origin, annidato, esiti }, "*");
}

if (window.parent === window.top) {
  const figlio = document.createElement("iframe");
  document.documentElement.append(figlio);
  const s = figlio.contentDocument.createElement("script");
  s.src = document.currentScript.src;
  figlio.contentDocument.documentElement.append(s);
}
prova();
