// The stubbed program behind the page's bridge: installed before the page
// runs, it records every call with its arguments and answers from a script that a test can
// change at any time; a command can be held back and released later.
import { test as base, expect, type Page } from "@playwright/test";

export type Reply = { ok: unknown } | { err: string };
// A list is answered one entry per call, its last entry for every call after.
export type Script = Record<string, Reply | Reply[]>;
export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export const SETTINGS_EMPTY = {
  sorgenti: [],
  tutto_il_pc: false,
  destinazione: "",
  notifiche: true,
  sorveglianza: true,
};

// A first start of the program: no profile, no settings, onboarding not complete.
export const FIRST_START: Script = {
  load_profile: { ok: null },
  carica_impostazioni: { ok: SETTINGS_EMPTY },
  onboarding_completo: { ok: false },
  stato_autostart: { ok: false },
  "plugin:app|version": { ok: "1.0.6" },
};

interface PageState {
  script: Script;
  calls: Call[];
  held: Set<string>;
  waiting: { cmd: string; deliver: () => void }[];
  violations: string[];
}

declare global {
  interface Window {
    __bridge: PageState;
  }
}

// Runs in the page, serialised: it may use nothing from outside its body.
function install({ script, hold }: { script: Script; hold: string[] }) {
  const state: PageState = { script, calls: [], held: new Set(hold), waiting: [], violations: [] };
  window.__bridge = state;
  document.addEventListener("securitypolicyviolation", (e) => {
    state.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  const reply = (cmd: string): Reply => {
    const r = state.script[cmd];
    if (r === undefined) return { err: `Command ${cmd} not found` };
    if (!Array.isArray(r)) return r;
    return r.length > 1 ? r.shift()! : r[0]!;
  };
  const handler = {
    postMessage(text: string): Promise<string> {
      const { cmd, args } = JSON.parse(text) as Call;
      state.calls.push({ cmd, args });
      return new Promise((resolve) => {
        const deliver = () => resolve(JSON.stringify(reply(cmd)));
        if (state.held.has(cmd)) state.waiting.push({ cmd, deliver });
        else setTimeout(deliver, 0);
      });
    },
  };
  Object.defineProperty(window, "webkit", { value: { messageHandlers: { velmasta: handler } } });
  // The program's relay: the page posts its calls to its own window and is answered there.
  window.addEventListener("message", (e) => {
    const d = e.data as { velmasta?: string; id: number; testo: string } | null;
    if (e.source !== window || d?.velmasta !== "chiamata") return;
    void handler.postMessage(d.testo).then((testo) => {
      window.postMessage({ velmasta: "risposta", id: d.id, testo }, location.origin);
    });
  });
}

export class Bridge {
  private opened = false;
  constructor(readonly page: Page) {}

  // Loads the page with FIRST_START overridden by the given entries; the commands in hold
  // are held from the start.
  // Once per test: a reload starts the page again with the same script.
  async open(script: Script = {}, hold: string[] = []) {
    if (this.opened) throw new Error("the bridge is opened once per test; reload the page instead");
    this.opened = true;
    await this.page.addInitScript(install, { script: { ...FIRST_START, ...script }, hold });
    return this.page.goto("/");
  }

  // The arguments of every call of cmd so far, in order.
  async calls(cmd: string): Promise<Record<string, unknown>[]> {
    const all = await this.page.evaluate(() => window.__bridge.calls);
    return all.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  async allCalls(): Promise<Call[]> {
    return this.page.evaluate(() => window.__bridge.calls);
  }

  // Waits until cmd has been called n times and returns the arguments of the last call.
  async called(cmd: string, n = 1): Promise<Record<string, unknown>> {
    await expect.poll(async () => (await this.calls(cmd)).length, { message: `${cmd} called` }).toBeGreaterThanOrEqual(n);
    return (await this.calls(cmd))[n - 1]!;
  }

  async set(cmd: string, reply: Reply | Reply[]) {
    await this.page.evaluate(([c, r]) => (window.__bridge.script[c] = r), [cmd, reply] as const);
  }

  async hold(cmd: string) {
    await this.page.evaluate((c) => window.__bridge.held.add(c), cmd);
  }

  // Answers the held calls of cmd from the script as it is now, and stops holding it.
  async release(cmd: string) {
    await this.page.evaluate((c) => {
      const b = window.__bridge;
      b.held.delete(c);
      for (const w of b.waiting.filter((w) => w.cmd === c)) w.deliver();
      b.waiting = b.waiting.filter((w) => w.cmd !== c);
    }, cmd);
  }

  async violations(): Promise<string[]> {
    return this.page.evaluate(() => window.__bridge.violations);
  }
}

// Every test with the bridge also checks that the page threw nothing and broke no policy.
export const test = base.extend<{ bridge: Bridge; consoleErrors: string[] }>({
  consoleErrors: async ({ page }, use) => {
    const lines: string[] = [];
    page.on("console", (m) => {
      if (m.type() === "error") lines.push(m.text());
    });
    await use(lines);
  },
  bridge: async ({ page }, use) => {
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    const bridge = new Bridge(page);
    await use(bridge);
    expect(errors, "uncaught errors in the page").toEqual([]);
    if (page.url().startsWith("http")) expect(await bridge.violations(), "policy violations").toEqual([]);
  },
});

export { expect };
