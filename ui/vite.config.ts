/// <reference types="vitest/config" />
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The policy the program sends with the page (POLITICA_CONTENUTI of src/lib/risorse.hpp; a
// browser test checks they are the same): scripts only from the page's own origin, no eval;
// inline styles stay allowed because Radix and sonner insert style elements.
export const POLITICA_CONTENUTI =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; " +
  "frame-ancestors 'none'";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Every file is served from the program's own scheme: no data: URLs, which the policy refuses.
    assetsInlineLimit: 0,
    // The web view supports module preloading; the polyfill would only add bytes.
    modulePreload: { polyfill: false },
    reportCompressedSize: true,
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  preview: { host: "127.0.0.1", headers: { "Content-Security-Policy": POLITICA_CONTENUTI } },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    // A test of a few clicks takes about a second here, and several times that on a loaded
    // machine: the limit only ends a test that hangs.
    testTimeout: 60_000,
  },
});
