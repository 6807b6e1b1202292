// Looking at a page the way accessibility tools do: axe-core's serious and critical findings.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";

const require = createRequire(import.meta.url);

/**
 * axe-core from node_modules, run in the page (nothing fetched from elsewhere). The pages' policy
 * refuses an inline <script>, as it should: the tool's source is evaluated the way the test
 * driver's own scripts are, which the policy does not govern.
 */
export async function injectAxe(page: Page): Promise<void> {
  if (await page.evaluate(() => "axe" in window)) return;
  await page.evaluate(readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
}

/** axe-core's serious and critical findings on the page as it is. */
export async function seriousViolations(page: Page): Promise<string[]> {
  await injectAxe(page);
  return page.evaluate(async () => {
    type Result = { violations: { id: string; impact: string; nodes: { target: string[] }[] }[] };
    const result = await (window as unknown as { axe: { run: (ctx: Document, o: object) => Promise<Result> } }).axe.run(document, {});
    return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}
