// The test page: renders one line and offers the bridge's call as the interface's does.
import { segna } from "./modulo.js";

window.invoca = (cmd, args) =>
  window.webkit.messageHandlers.velmasta
    .postMessage(JSON.stringify({ cmd, args }))
    .then((testo) => {
      const r = JSON.parse(testo);
      if ("err" in r) return Promise.reject(r.err);
      return r.ok;
    });

segna();
