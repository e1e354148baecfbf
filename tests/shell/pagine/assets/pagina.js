// The test page: renders one line and offers the bridge's call as the interface's does, through
// the relay that the shell puts into the top frame.
import { segna } from "./modulo.js";

let ultima = 0;
const in_attesa = new Map();
window.addEventListener("message", (e) => {
  const d = e.data;
  if (e.source !== window || d?.velmasta !== "risposta" || !in_attesa.has(d.id)) return;
  const { risolvi, rifiuta } = in_attesa.get(d.id);
  in_attesa.delete(d.id);
  if ("errore" in d) rifiuta(d.errore);
  else risolvi(d.testo);
});

// Posts a message as it is and resolves with the program's reply text.
window.invia = (testo) =>
  new Promise((risolvi, rifiuta) => {
    const id = ++ultima;
    in_attesa.set(id, { risolvi, rifiuta });
    window.postMessage({ velmasta: "chiamata", id, testo }, location.origin);
  });

window.invoca = (cmd, args) =>
  window.invia(JSON.stringify({ cmd, args })).then((testo) => {
    const r = JSON.parse(testo);
    if ("err" in r) return Promise.reject(r.err);
    return r.ok;
  });

segna();
