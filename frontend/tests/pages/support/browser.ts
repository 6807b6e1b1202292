// Debian's Chromium driven by playwright-core: never a downloaded browser. Each screen gets its
// own new, empty profile, as a screen of the studio has.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type BrowserContext, type Page, chromium } from "playwright-core";

const FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
];

const CLOSE_TIMEOUT_MS = 15_000;

/** Kills every process started with this profile folder: the browser of one screen, no other. */
function killProfileProcesses(profile: string): void {
  const mark = `--user-data-dir=${profile}`;
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    let args: string[];
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      continue; // gone meanwhile
    }
    if (!args.includes(mark)) continue;
    try {
      process.kill(Number(pid), "SIGKILL");
    } catch {
      // already gone
    }
  }
}

export interface Screen {
  page: Page;
  context: BrowserContext;
  /** Every request the page made that left the service's origin. */
  foreignRequests: string[];
  close(): Promise<void>;
}

export async function openScreen(url: string, viewport = { width: 1920, height: 1080 }): Promise<Screen> {
  const profile = mkdtempSync(join(tmpdir(), "zorvel-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.ZORVEL_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: FLAGS,
    viewport,
  });
  const origin = new URL(url).origin;
  const foreignRequests: string[] = [];
  context.on("request", (r) => {
    const u = r.url();
    if (!u.startsWith(origin) && !u.startsWith("data:") && !u.startsWith("blob:")) foreignRequests.push(u);
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url);
  return {
    page,
    context,
    foreignRequests,
    close: async () => {
      // Chromium sometimes never finishes a polite close on a loaded machine; a test's teardown
      // must not hang on it, so a browser that has not gone in time is killed.
      let timer: NodeJS.Timeout | undefined;
      const gone = context.close().then(() => true);
      const late = new Promise<boolean>((done) => (timer = setTimeout(() => done(false), CLOSE_TIMEOUT_MS)));
      if (!(await Promise.race([gone, late]))) killProfileProcesses(profile);
      clearTimeout(timer);
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Polls a value of the page until `accept` takes it (media and sockets move on their own time). */
export async function waitForValue<T>(page: Page, read: () => T | Promise<T>, accept: (v: T) => boolean, timeoutMs = 15_000, what = "value"): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: T | undefined;
  while (Date.now() < deadline) {
    last = await read();
    if (accept(last)) return last;
    await page.waitForTimeout(100);
  }
  throw new Error(`${what} never came; last seen: ${JSON.stringify(last)}`);
}

/** Full-page pictures of `page` at each size, for a person to look at, when ZORVEL_SCREENSHOTS
 *  names a folder; the page gets `back` as its size afterwards. */
export async function screenshots(page: Page, name: string, sizes: [number, number][], back: { width: number; height: number }): Promise<void> {
  const dir = process.env.ZORVEL_SCREENSHOTS;
  if (!dir) return;
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: `${dir}/${name}-${width}.png`, fullPage: true });
  }
  await page.setViewportSize(back);
}
