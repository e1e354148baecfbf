import { defineConfig } from "@playwright/test";

// The built page in Debian's Chromium against a stubbed bridge (tests/bridge.ts). No browser is
// ever downloaded; Playwright's launch gives every browser a fresh temporary profile.
export default defineConfig({
  testDir: "tests",
  testMatch: "**/*.e2e.ts",
  globalSetup: "./tests/server.ts",
  workers: 2,
  // Generous, for a loaded machine: the waits end as soon as what they wait for is there, and
  // the limits only end a test that hangs.
  timeout: 180_000,
  expect: { timeout: 60_000 },
  forbidOnly: true,
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    actionTimeout: 60_000,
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
