// A library bigger than one page of a list, against the real service: the administration, the
// remote and the cinema reach every one of its 200 videos, each sorts titles the French way
// ("Étirements" before "Yoga", which the service's byte order puts last), and the cinema finds
// a class from its search field, by touch and by keyboard. The radio's 450 tracks come 200 at a
// time in the administration.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { seriousViolations } from "./support/audit";
import { type Screen, openScreen, screenshots } from "./support/browser";
import { pressOn } from "./support/keyboard";
import { addRadioTracks, addVideos } from "./support/library_rows";
import { PageService } from "./support/service";

const service = new PageService();
const COUNT = 200;
const TRACKS = 450;
/** Titles whose French order differs from the byte order; the rest fill the library. */
const NAMED = ["Yoga doux", "Étirements du dos", "Zumba 10", "Zumba 2", "abdos express"];
const FRENCH_ORDER = ["abdos express", "Étirements du dos", "Yoga doux", "Zumba 2", "Zumba 10"];
const screens: Screen[] = [];

async function open(path: string, viewport: { width: number; height: number }): Promise<Page> {
  const screen = await openScreen(`${service.origin}${path}`, viewport);
  screens.push(screen);
  return screen.page;
}

/** Presses "Show more" by keyboard until it goes; returns the titles then shown, in order. */
async function showAll(rows: Locator, more: Locator): Promise<string[]> {
  await rows.first().waitFor();
  expect(await rows.count()).toBe(60);
  while (await more.isVisible()) {
    const before = await rows.count();
    await pressOn(more);
    // The keyboard goes on from the first row added, where reading goes on.
    expect(await rows.nth(before).evaluate((row) => !!row.closest("li")?.contains(document.activeElement))).toBe(true);
  }
  return rows.allTextContents();
}

/** Whether `titles` holds the named ones in the French order. */
const inFrenchOrder = (titles: string[]) => FRENCH_ORDER.map((t) => titles.findIndex((x) => x.includes(t)));

beforeAll(async () => {
  await service.start();
  const filler = Array.from({ length: COUNT - NAMED.length }, (_, i) => ({ title: `Cours ${String(i + 1).padStart(3, "0")}`, program: i % 2 ? "Cardio" : "Renfo" }));
  addVideos(service, [...NAMED.map((title) => ({ title, program: "Doux" })), ...filler]);
  addRadioTracks(service, Array.from({ length: TRACKS }, (_, i) => ({ title: `Morceau ${i + 1}`, artist: i % 2 ? "Les Doux" : "Cardio Club" })));
  await service.json("/api/settings/display-output", { method: "PUT", body: JSON.stringify({ channel: "network", output: "cinema" }) });
}, 120_000);

afterAll(async () => {
  for (const s of screens) await s.close();
  await service.dispose();
});

describe("a library longer than a page", () => {
  it("shows every video in the administration, a page at a time, in French order", async () => {
    const page = await open("/", { width: 1280, height: 800 });
    const list = page.getByRole("list", { name: "Vidéos" });
    const titles = await showAll(list.locator(".row-title"), page.getByRole("button", { name: "Afficher plus" }));
    expect(titles).toHaveLength(COUNT);
    const at = inFrenchOrder(titles);
    expect(at.every((i, n) => i >= 0 && (n === 0 || i > at[n - 1])), JSON.stringify(at)).toBe(true);
    // A search starts again from one page, and its matches are all there.
    await page.getByRole("searchbox", { name: "Rechercher" }).fill("zumba");
    expect(await list.locator(".row-title").allTextContents()).toEqual(["Zumba 2", "Zumba 10"]);
    expect(await page.getByRole("button", { name: "Afficher plus" }).isVisible()).toBe(false);
    expect(await seriousViolations(page)).toEqual([]);
  });

  it("shows every video on the remote, a page at a time, in French order", async () => {
    const page = await open("/remote", { width: 390, height: 844 });
    const results = page.locator("#launch-results .result-title");
    const titles = await showAll(results, page.getByRole("button", { name: "Afficher plus" }));
    expect(titles).toHaveLength(COUNT);
    const at = inFrenchOrder(titles);
    expect(at.every((i, n) => i >= 0 && (n === 0 || i > at[n - 1])), JSON.stringify(at)).toBe(true);
    // Another kind of content starts from its own first page, with the button put away.
    await page.getByRole("button", { name: "Fonds" }).click();
    await page.locator("#launch-message", { hasText: "Rien dans la bibliothèque pour l’instant" }).waitFor();
    expect(await page.getByRole("button", { name: "Afficher plus" }).isVisible()).toBe(false);
    await screenshots(page, "lists-remote", [[390, 844], [1280, 800], [1920, 1080]], { width: 390, height: 844 });
  });

  it("shows every class on the cinema screen and finds one from its search field", async () => {
    const page = await open("/cinema?channel=network", { width: 1920, height: 1080 });
    const cards = page.locator(".card-title");
    await cards.nth(COUNT - 1).waitFor();
    expect(await cards.count()).toBe(COUNT);
    const doux = await page.locator("section.program", { has: page.getByRole("heading", { name: "Doux" }) }).locator(".card-title").allTextContents();
    expect(doux).toEqual(FRENCH_ORDER);

    // By keyboard: the words typed, in any case and without their accents.
    const search = page.getByRole("searchbox", { name: "Rechercher un cours" });
    await search.focus();
    await page.keyboard.type("etirement");
    expect(await cards.allTextContents()).toEqual(["Étirements du dos"]);
    await page.keyboard.press("Escape");
    await cards.nth(COUNT - 1).waitFor();

    // By touch: a program's name finds its classes, and "Effacer" brings every class back.
    await search.fill("renfo cours 00");
    expect(await cards.allTextContents()).toEqual(["Cours 001", "Cours 003", "Cours 005", "Cours 007", "Cours 009"]);
    await search.fill("pilates");
    await page.getByText("Aucun cours ne correspond à « pilates ».").waitFor();
    await screenshots(page, "lists-cinema-none", [[1920, 1080], [1280, 800], [390, 844]], { width: 1920, height: 1080 });
    await page.getByRole("button", { name: "Effacer" }).click();
    await cards.nth(COUNT - 1).waitFor();
    expect(await search.inputValue()).toBe("");
    const box = await search.boundingBox();
    expect(box!.height).toBeGreaterThanOrEqual(64);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshots(page, "lists-cinema", [[1920, 1080], [1280, 800], [390, 844]], { width: 1920, height: 1080 });
  });

  it("shows every radio track in the administration, 200 at a time, and starts again at 200 for a new search", async () => {
    const page = await open("/#radio", { width: 1280, height: 800 });
    const tracks = page.getByRole("tabpanel", { name: "Morceaux" }).locator(".tracks .track");
    const more = page.getByRole("button", { name: "Afficher plus" });
    await tracks.nth(199).waitFor();
    expect(await tracks.count()).toBe(200);
    for (const shown of [400, TRACKS]) {
      await pressOn(more);
      await tracks.nth(shown - 1).waitFor();
      expect(await tracks.count()).toBe(shown);
    }
    expect(await more.isVisible()).toBe(false);
    await page.getByRole("tabpanel", { name: "Morceaux" }).getByLabel("Artiste", { exact: true }).selectOption("Les Doux");
    await page.locator(".tracks", { hasText: "200 affichés sur 225" }).waitFor();
    expect(await tracks.count()).toBe(200);
    expect(await more.isVisible()).toBe(true);
  });

  it("asked nothing from outside the service", () => {
    for (const s of screens) expect(s.foreignRequests).toEqual([]);
  });
});
