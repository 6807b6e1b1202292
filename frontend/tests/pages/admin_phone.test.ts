// The administration on a phone (360 × 740), against the real service with a library, a radio
// and a week of classes in it: no section is wider than the screen, and the menu shows every
// section at once, each reachable by keyboard.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { seriousViolations } from "./support/audit";
import { type Screen, openScreen, screenshots } from "./support/browser";
import { pressOn } from "./support/keyboard";
import { addAnnouncement, addRadioPlaylist, addRadioTrack, addVideos } from "./support/library_rows";
import { makeTone } from "./support/media";
import { PageService } from "./support/service";

const service = new PageService();
const PHONE = { width: 360, height: 740 };
const SECTIONS = [
  { id: "library", name: "Bibliothèque" },
  { id: "uploads", name: "Imports" },
  { id: "schedule", name: "Planning" },
  { id: "radio", name: "Radio" },
  { id: "settings", name: "Réglages" },
  { id: "system", name: "Système" },
];
let admin: Screen;
let page: Page;

/** Elements drawn past the right edge of the window, for a message that says where. */
const widthReport = () =>
  page.evaluate(() => ({
    scrollWidth: document.documentElement.scrollWidth,
    innerWidth,
    outside: [...document.querySelectorAll<HTMLElement>("body *")]
      .filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > innerWidth + 0.5)
      .slice(0, 5)
      .map((e) => `${e.tagName.toLowerCase()}.${e.className}`),
  }));

beforeAll(async () => {
  const media = mkdtempSync(join(tmpdir(), "zorvel-phone-"));
  await service.start();
  addVideos(service, [
    { title: "Renforcement musculaire complet du haut du corps avec élastiques", program: "Renforcement" },
    { title: "Yoga doux", program: "Zen" },
  ]);
  const track = addRadioTrack(service, makeTone(join(media, "calm.mp3"), 3, 440), { title: "Matin calme et très long titre de morceau", artist: "Les Doux", album: "Réveil", seconds: 3 });
  const ambience = addRadioPlaylist(service, "Ambiance Soleil du matin", [track]);
  addAnnouncement(service, makeTone(join(media, "hello.mp3"), 2, 600), "Bienvenue au studio, les cours commencent dans cinq minutes", 2);
  const videos = await service.json<{ id: number; title: string }[]>("/api/videos");
  // Three things at 07:00 every day: the busiest the calendar gets.
  const daily = (target: Record<string, unknown>) =>
    service.json("/api/schedule", { method: "POST", body: JSON.stringify({ ...target, schedule_type: "recurring", days_of_week: [0, 1, 2, 3, 4, 5, 6], time_of_day: "07:00" }) });
  await daily({ target_type: "radio_playlist", target_id: ambience, channel: "radio" });
  for (const [v, channel] of [[videos[0], "cable"], [videos[1], "network"]] as const) await daily({ target_type: "video", target_id: v.id, channel });
  admin = await openScreen(`${service.origin}/`, PHONE);
  page = admin.page;
}, 120_000);

afterAll(async () => {
  await admin?.close();
  await service.dispose();
});

describe("administration on a phone", () => {
  it("shows every section's menu entry at once, each opened by keyboard, none wider than the screen", async () => {
    const nav = page.getByRole("navigation", { name: "Sections de l’administration" });
    for (const section of SECTIONS) {
      // Every entry in the window as the page opens: nobody has to guess that more exist.
      for (const other of SECTIONS) {
        const box = await nav.getByRole("link", { name: other.name, exact: true }).boundingBox();
        expect(box, other.name).not.toBeNull();
        expect(box!.x, other.name).toBeGreaterThanOrEqual(0);
        expect(box!.x + box!.width, other.name).toBeLessThanOrEqual(PHONE.width);
        expect(box!.y + box!.height, other.name).toBeLessThanOrEqual(PHONE.height);
        expect(box!.height, other.name).toBeGreaterThanOrEqual(44);
      }
      await pressOn(nav.getByRole("link", { name: section.name, exact: true }));
      const panel = page.locator(`#panel-${section.id}`);
      await panel.waitFor();
      expect(await nav.getByRole("link", { name: section.name, exact: true }).getAttribute("aria-current")).toBe("page");
      // Its content drawn (a list read, a form filled) before it is measured.
      await page.waitForFunction((id) => (document.querySelector(`#panel-${id}`)?.textContent ?? "").length > 40, section.id);
      if (section.id === "schedule") await panel.getByRole("button", { name: /^07:00 Ambiance Soleil du matin/ }).first().waitFor();
      if (section.id === "radio") await panel.getByText("Matin calme et très long titre de morceau").first().waitFor();
      const width = await widthReport();
      expect(width.scrollWidth, `${section.id}: ${width.outside.join(", ")}`).toBeLessThanOrEqual(width.innerWidth);
      await screenshots(page, `phone-${section.id}`, [[360, 740], [390, 844]], PHONE);
      await page.evaluate(() => window.scrollTo(0, 0));
    }
  });

  it("keeps the menu usable with the keyboard alone: Tab walks its six entries in order", async () => {
    const nav = page.getByRole("navigation", { name: "Sections de l’administration" });
    await nav.getByRole("link").first().focus();
    const reached: string[] = [];
    for (let i = 0; i < SECTIONS.length; i++) {
      reached.push(await page.evaluate(() => document.activeElement?.textContent ?? ""));
      await page.keyboard.press("Tab");
    }
    expect(reached).toEqual(SECTIONS.map((s) => s.name));
  });

  it("walks the listed days with the arrow keys, from one day's last entry to the next day", async () => {
    await pressOn(page.getByRole("link", { name: "Planning", exact: true }));
    const day = (n: number) => page.locator(`section.day[data-day="${n}"]`);
    await day(0).getByRole("button").last().focus();
    const focused = () => page.evaluate(() => [document.activeElement?.closest("section.day")?.getAttribute("data-day"), document.activeElement?.getAttribute("aria-label")]);
    await page.keyboard.press("ArrowDown");
    expect(await focused()).toEqual(["1", (await day(1).getByRole("button").first().getAttribute("aria-label"))]);
    await page.keyboard.press("ArrowUp");
    expect((await focused())[0]).toBe("0");
    await day(6).getByRole("button").last().focus();
    await page.keyboard.press("ArrowDown");
    expect((await focused())[0]).toBe("6");
  });

  it("passes axe-core without serious or critical findings", async () => {
    await pressOn(page.getByRole("link", { name: "Planning", exact: true }));
    expect(await seriousViolations(page)).toEqual([]);
    expect(admin.foreignRequests).toEqual([]);
  });
});
