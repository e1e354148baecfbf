import { defineConfig } from "@playwright/test";

// The built page in Debian's Chromium against a stubbed bridge (tests/bridge.ts). No browser is
// ever downloaded; Playwright's launch gives every browser a fresh temporary profile.
export default defineConfig({
  testDir: "tests",
  testMatch: "**/*.e2e.ts",
  globalSetup: "./tests/server.ts",
  workers: 2,
  timeout: 60_000,
  expect: { timeout: 15_000 },
  forbidOnly: true,
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    actionTimeout: 15_000,
    // Set by the global setup, which the workers start after.
    baseURL: process.env.VELMASTA_UI_URL,
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});
