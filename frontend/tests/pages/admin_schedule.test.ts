// The schedule section of the administration against the real service, driven by keyboard: a
// weekly class created in the calendar reaches GET /api/schedule, one of its days is cancelled
// and restored, radio windows show as bands, refusals are said in the service's words and an
// interrupted class is resumed.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { seriousViolations } from "./support/audit";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { addInterruptedClass, addRadioPlaylist, addRadioTrack } from "./support/library_rows";
import { importVideo, makeTone, makeVideo } from "./support/media";
import { pressOn } from "./support/keyboard";
import { PageService } from "./support/service";

const service = new PageService();
/** The desk and the tablet. */
const SIZE = { width: 1280, height: 800 };
const SIZES: [number, number][] = [[1280, 800], [768, 1024]];
let admin: Screen;
let page: Page;
let cardio: number;
let ambience: number;

const TITLE = "Cardio <b>fort</b>";
const pad = (n: number) => String(n).padStart(2, "0");
const localDate = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
function thisMonday(): Date {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  return d;
}
const calendar = () => page.getByRole("group", { name: "Calendrier de la semaine" });
const dayColumn = (day: number) => calendar().locator(`section.day[data-day="${day}"]`);

async function weekOccurrences(): Promise<{ schedule_id: number; run_at: string; override_action: string | null; title: string | null }[]> {
  const monday = thisMonday();
  const end = new Date(monday.getTime() + 7 * 86_400_000 - 1000);
  return service.json(`/api/schedule/occurrences?start=${encodeURIComponent(monday.toISOString())}&end=${encodeURIComponent(end.toISOString())}`);
}

beforeAll(async () => {
  const media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
  await service.start();
  cardio = await importVideo(service, makeVideo(join(media, "cardio.mp4"), 3, 440), TITLE, "Cardio");
  const track = addRadioTrack(service, makeTone(join(media, "calm.mp3"), 3, 440), { title: "Matin calme", artist: "Les Doux", seconds: 3 });
  ambience = addRadioPlaylist(service, "Ambiance du matin", [track]);
  admin = await openScreen(`${service.origin}/`, SIZE);
  page = admin.page;
  await pressOn(page.getByRole("link", { name: "Planning" }));
  await calendar().waitFor();
}, 180_000);

afterAll(async () => {
  await admin?.close();
  await service.dispose();
});

describe("schedule section", () => {
  it("creates a weekly class from the form, which the service lists and the calendar shows", async () => {
    await pressOn(page.getByRole("button", { name: "Nouvelle programmation" }));
    const form = page.getByRole("form", { name: "Nouvelle programmation" });
    await form.getByLabel("Type de contenu").selectOption("video");
    await form.getByLabel("Contenu", { exact: true }).selectOption(String(cardio));
    await form.getByLabel("Canal").selectOption("cable");
    await pressOn(form.getByLabel("Chaque semaine"), "Space");
    for (const day of ["lundi", "mercredi"]) await pressOn(form.getByLabel(day, { exact: true }), "Space");
    await form.getByLabel("Heure de début").fill("09:30");
    await pressOn(form.getByRole("button", { name: "Enregistrer" }));
    await form.waitFor({ state: "hidden" });

    const schedules = await service.json("/api/schedule");
    expect(schedules).toHaveLength(1);
    expect(schedules[0]).toMatchObject({ target_type: "video", target_id: cardio, channel: "cable", schedule_type: "recurring", days_of_week: [0, 2], time_of_day: "09:30", active: true });
    for (const day of [0, 2]) {
      const entry = dayColumn(day).getByRole("button", { name: `09:30 ${TITLE}, Écran câblé`, exact: true });
      await entry.waitFor();
      // The title is text: its markup shows as typed and makes no element.
      expect(await entry.locator(".entry-title").textContent()).toBe(TITLE);
      expect(await entry.locator("b").count()).toBe(0);
    }
  });

  it("cancels one day only, shows it cancelled, then restores it", async () => {
    const wednesday = localDate(new Date(thisMonday().getTime() + 2 * 86_400_000 + 12 * 3_600_000));
    await pressOn(dayColumn(2).getByRole("button", { name: new RegExp(`^09:30 ${TITLE.replace(/[<>/]/g, ".")}`) }));
    await pressOn(page.getByRole("button", { name: "Annuler ce jour" }));
    await dayColumn(2).getByRole("button", { name: `09:30 ${TITLE} annulé, Écran câblé`, exact: true }).waitFor();
    await dayColumn(0).getByRole("button", { name: `09:30 ${TITLE}, Écran câblé`, exact: true }).waitFor();
    const cancelled = (await weekOccurrences()).filter((o) => o.override_action === "cancelled");
    expect(cancelled.map((o) => o.run_at.slice(0, 10))).toEqual([wednesday]);
    expect((await service.json("/api/schedule"))[0].override_count).toBe(1);

    await pressOn(page.getByRole("button", { name: "Rétablir ce jour" }));
    await dayColumn(2).getByRole("button", { name: `09:30 ${TITLE}, Écran câblé`, exact: true }).waitFor();
    expect((await weekOccurrences()).every((o) => o.override_action === null)).toBe(true);
  });

  it("replaces one day with another content, leaving the other days as they were", async () => {
    await pressOn(dayColumn(0).getByRole("button", { name: `09:30 ${TITLE}, Écran câblé`, exact: true }));
    const card = page.locator("section.occurrence-card");
    await card.getByLabel("Type de contenu").selectOption("radio_playlist");
    await card.getByLabel("Remplacer par").selectOption(String(ambience));
    await pressOn(card.getByRole("button", { name: "Remplacer ce jour" }));
    await dayColumn(0).getByRole("button", { name: "09:30 Ambiance du matin remplacé, Écran câblé", exact: true }).waitFor();
    const replaced = (await weekOccurrences()).filter((o) => o.override_action === "replaced");
    expect(replaced.map((o) => o.title)).toEqual(["Ambiance du matin"]);
    await pressOn(card.getByRole("button", { name: "Rétablir ce jour" }));
    await dayColumn(0).getByRole("button", { name: `09:30 ${TITLE}, Écran câblé`, exact: true }).waitFor();
  });

  it("draws a radio window as a band and lists every schedule, inactive ones too", async () => {
    await service.json("/api/schedule", { method: "POST", body: JSON.stringify({ target_type: "radio_playlist", target_id: ambience, channel: "radio", schedule_type: "recurring", days_of_week: [1], time_of_day: "07:00", end_time: "11:00" }) });
    await service.json("/api/schedule", { method: "POST", body: JSON.stringify({ target_type: "video", target_id: cardio, schedule_type: "recurring", days_of_week: [5], time_of_day: "18:00", active: false }) });
    await pressOn(page.getByRole("button", { name: "Semaine suivante" }));
    await pressOn(page.getByRole("button", { name: "Cette semaine" }));
    await dayColumn(1).getByRole("button", { name: "Ambiance du matin 07:00–11:00, Fenêtre radio, Radio", exact: true }).waitFor();
    await page.getByRole("list", { name: "Toutes les programmations" }).getByRole("button", { name: /sam\..*18:00 · inactive/ }).waitFor();
    expect(await dayColumn(5).getByRole("button", { name: /18:00/ }).count()).toBe(0);
  });

  it("moves between the calendar's entries with the arrow keys", async () => {
    await dayColumn(0).getByRole("button", { name: /^09:30/ }).focus();
    await page.keyboard.press("ArrowRight");
    expect(await page.evaluate(() => document.activeElement?.closest("section.day")?.getAttribute("data-day"))).toBe("1");
  });

  it("says the service's refusal in its words and keeps the form open", async () => {
    await pressOn(page.getByRole("button", { name: "Nouvelle programmation" }));
    const form = page.getByRole("form", { name: "Nouvelle programmation" });
    await form.getByLabel("Contenu", { exact: true }).selectOption(String(cardio));
    await pressOn(form.getByLabel("Une seule fois"), "Space");
    await form.getByLabel("Date et heure").fill("2020-01-06T10:00");
    await pressOn(form.getByRole("button", { name: "Enregistrer" }));
    await form.getByRole("alert").filter({ hasText: "Une programmation ponctuelle doit être dans le futur" }).waitFor();
    expect(await service.json("/api/schedule")).toHaveLength(3);
    await pressOn(form.getByRole("button", { name: "Fermer" }));
  });

  it("lists the next sessions, a one-time class among them", async () => {
    const tomorrow = new Date(Date.now() + 86_400_000);
    await pressOn(page.getByRole("button", { name: "Nouvelle programmation" }));
    const form = page.getByRole("form", { name: "Nouvelle programmation" });
    await form.getByLabel("Contenu", { exact: true }).selectOption(String(cardio));
    await pressOn(form.getByLabel("Une seule fois"), "Space");
    await form.getByLabel("Date et heure").fill(`${localDate(tomorrow)}T06:15`);
    await pressOn(form.getByRole("button", { name: "Enregistrer" }));
    await form.waitFor({ state: "hidden" });
    const once = (await service.json("/api/schedule")).find((s: { schedule_type: string }) => s.schedule_type === "once");
    expect(new Date(once.run_at).getTime()).toBe(new Date(`${localDate(tomorrow)}T06:15`).getTime());
    await page.getByRole("list", { name: "Prochaines séances" }).getByRole("button", { name: /06:15 Cardio/ }).waitFor();
  });

  it("resumes the class a schedule interrupted", async () => {
    addInterruptedClass(service, cardio, 2.5);
    await pressOn(page.getByRole("link", { name: "Bibliothèque" }));
    await pressOn(page.getByRole("link", { name: "Planning" }));
    await page.getByText(`Écran câblé : « ${TITLE} » interrompu à 0:02 par une programmation`).waitFor();
    await pressOn(page.getByRole("button", { name: "Reprendre sur Écran câblé" }));
    await page.getByText("Aucun cours à reprendre sur Écran câblé").waitFor();
    expect(await service.json("/api/playback/interrupted?channel=cable")).toBeNull();
    await waitForValue(page, () => service.json("/api/playback/state?channel=cable"), (s) => s.current_video?.id === cardio, 10_000, "resumed class");
  });

  it("shows two classes at the same time side by side, named in full, with a legend, on a desk and on a phone", async () => {
    await service.json("/api/schedule", { method: "POST", body: JSON.stringify({ target_type: "radio_playlist", target_id: ambience, channel: "radio", schedule_type: "recurring", days_of_week: [3], time_of_day: "07:00" }) });
    await service.json("/api/schedule", { method: "POST", body: JSON.stringify({ target_type: "video", target_id: cardio, channel: "network", schedule_type: "recurring", days_of_week: [3], time_of_day: "07:00" }) });
    await pressOn(page.getByRole("button", { name: "Semaine suivante" }));
    await pressOn(page.getByRole("button", { name: "Cette semaine" }));
    const names = ["07:00 Ambiance du matin, Radio", `07:00 ${TITLE}, Écran réseau`];
    const entries = names.map((name) => dayColumn(3).getByRole("button", { name, exact: true }));
    await entries[1].waitFor();
    const legend = page.getByRole("list", { name: "Légende du calendrier" });
    /** Every box of the calendar drawn inside its card: the week, and each day's own column (text
     *  that a block clips is not drawn outside it). */
    const strays = () =>
      page.evaluate(() => {
        const inside = (a: DOMRect, b: DOMRect) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
        const week = document.querySelector(".week")!.getBoundingClientRect();
        return [...document.querySelectorAll<HTMLElement>(".week section.day")].flatMap((day) =>
          [...day.querySelectorAll<HTMLElement>("header, header *, li, button, .entry-tip")]
            .filter((e) => e.getClientRects().length && !(inside(e.getBoundingClientRect(), day.getBoundingClientRect()) && inside(e.getBoundingClientRect(), week)))
            .map((e) => `${day.dataset.day}: ${e.tagName.toLowerCase()}.${e.className} ${e.textContent}`));
      });

    for (const size of [SIZE, { width: 390, height: 844 }]) {
      await page.setViewportSize(size);
      expect(await legend.getByRole("listitem").allTextContents()).toEqual(["Plein : écran câblé", "Contour : écran réseau", "Pointillés : radio", "Barré, bord rouge : annulé ce jour-là"]);
      const [a, b] = await Promise.all(entries.map((e) => e.boundingBox()));
      // Neither hides the other.
      expect(a!.x + a!.width <= b!.x + 0.5 || b!.x + b!.width <= a!.x + 0.5 || a!.y + a!.height <= b!.y + 0.5 || b!.y + b!.height <= a!.y + 0.5, `${size.width}`).toBe(true);
      for (const [i, entry] of entries.entries()) {
        await entry.focus();
        if (size.width > 700) {
          // A narrow block: its whole name shows beside it while it has the focus.
          const tip = dayColumn(3).locator(".slot", { has: page.getByRole("button", { name: names[i], exact: true }) }).locator(".entry-tip");
          expect(await tip.isVisible()).toBe(true);
          expect(await tip.textContent()).toBe(names[i]);
          await page.keyboard.press("Escape");
          expect(await tip.isVisible()).toBe(false);
        } else {
          // A phone lists the day's entries: the whole title shows, uncut.
          expect(await entry.evaluate((e) => e.scrollHeight <= e.clientHeight + 1 && e.scrollWidth <= e.clientWidth + 1)).toBe(true);
        }
      }
      expect(await strays(), `${size.width}`).toEqual([]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `${size.width}`).toBe(true);
    }
    await screenshots(page, "admin-schedule-busy", [[390, 844], [1280, 800], [1920, 1080]], SIZE);
    await page.setViewportSize(SIZE);
  });

  it("passes axe-core without serious or critical findings, and asks nothing from outside", async () => {
    await screenshots(page, "admin-schedule", SIZES, SIZE);
    expect(await seriousViolations(page)).toEqual([]);
    await pressOn(dayColumn(0).getByRole("button", { name: /^09:30/ }));
    expect(await seriousViolations(page)).toEqual([]);
    expect(admin.foreignRequests).toEqual([]);
  });
});
