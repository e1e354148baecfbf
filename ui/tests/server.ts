import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { preview } from "vite";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");

// Serves the built ui/dist on a free loopback port with the program's content-security policy
// (vite.config.ts) and hands its address to the workers.
export default async function avvia_server() {
  if (!existsSync(join(ui, "dist", "index.html"))) {
    throw new Error("ui/dist is missing: build the web interface first (npm run build)");
  }
  const server = await preview({ root: ui, logLevel: "warn", preview: { port: 4173, strictPort: false } });
  const indirizzo = server.resolvedUrls?.local[0];
  if (!indirizzo) throw new Error("the preview server has no local address");
  process.env.VELMASTA_UI_URL = indirizzo;
  return () => server.close();
}
