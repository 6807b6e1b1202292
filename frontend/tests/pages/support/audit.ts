// Looking at a page the way tools and people do: axe-core's serious and critical findings, and
// pictures at the desk and tablet sizes when ZORVEL_SCREENSHOTS names a folder.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import type { Page } from "playwright-core";

const require = createRequire(import.meta.url);

/** axe-core from node_modules, injected into the page (nothing fetched from elsewhere). */
export async function seriousViolations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: readFileSync(require.resolve("axe-core/axe.min.js"), "utf8") });
  return page.evaluate(async () => {
    type Result = { violations: { id: string; impact: string; nodes: { target: string[] }[] }[] };
    const result = await (window as unknown as { axe: { run: (ctx: Document, o: object) => Promise<Result> } }).axe.run(document, {});
    return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

export async function pictures(page: Page, name: string): Promise<void> {
  const dir = process.env.ZORVEL_SCREENSHOTS;
  if (!dir) return;
  const before = page.viewportSize();
  for (const [w, h] of [[1280, 800], [768, 1024]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.screenshot({ path: join(dir, `${name}-${w}.png`), fullPage: true });
  }
  if (before) await page.setViewportSize(before);
}
