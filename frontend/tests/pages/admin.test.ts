// The administration against the real service: uploads dropped on the page end as library rows,
// an audio course's tracks keep the order they were dragged into, a theme change repaints every
// open page, a backup brings back the library it saved, user text stays text, nothing is fetched
// from elsewhere and every section passes axe-core.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { injectAxe } from "./support/audit";
import { addAudioCourse } from "./support/library_rows";
import { importBackground, importVideo, makePicture, makeTone, makeVideo } from "./support/media";
import { PageService } from "./support/service";
import { THEMES } from "../../src/shared/themes";

const service = new PageService();
let admin: Screen;
let page: Page;
let media: string;
let course: { id: number; tracks: number[] };

const SECTIONS = ["library", "uploads", "settings", "system"] as const;

const picture = (name: string) => screenshots(page, `admin-${name}`, [[1280, 800], [768, 1024]], { width: 1280, height: 800 });

async function open(section: string): Promise<void> {
  await page.getByRole("navigation").getByRole("link", { name: new RegExp(`^${section}$`, "i") }).click();
}

/** Drops files on an upload area as a person dragging them from the desktop would. */
async function dropFiles(zone: ReturnType<Page["locator"]>, files: { name: string; path: string; type: string }[]): Promise<void> {
  const payload = files.map((f) => ({ name: f.name, type: f.type, data: readFileSync(f.path).toString("base64") }));
  const transfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const f of list) {
      const bytes = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0));
      dt.items.add(new File([bytes], f.name, { type: f.type }));
    }
    return dt;
  }, payload);
  await zone.dispatchEvent("dragover", { dataTransfer: transfer });
  await zone.dispatchEvent("drop", { dataTransfer: transfer });
}

const trackOrder = async () => (await service.json<{ tracks: { title: string }[] }>(`/api/audio/${course.id}`)).tracks.map((t) => t.title);

beforeAll(async () => {
  media = mkdtempSync(join(tmpdir(), "zorvel-admin-"));
  await service.start();
  await importVideo(service, makeVideo(join(media, "cardio.mp4"), 3, 440), "Cardio <b>fort</b>", "Cardio");
  const beach = await importBackground(service, makePicture(join(media, "beach.png")), "Plage");
  course = addAudioCourse(service, "Spinning du soir", [
    { file: makeTone(join(media, "t1.mp3"), 2, 300), title: "Échauffement", seconds: 2 },
    { file: makeTone(join(media, "t2.mp3"), 2, 400), title: "Montée", seconds: 2 },
    { file: makeTone(join(media, "t3.mp3"), 2, 500), title: "Retour au calme", seconds: 2 },
  ], beach);
  admin = await openScreen(`${service.origin}/`, { width: 1280, height: 800 });
  page = admin.page;
}, 180_000);

afterAll(async () => {
  await admin?.close();
  await service.dispose();
});

describe("administration", () => {
  it("opens on the library, whose video upload is at hand, and shows titles as text", async () => {
    await page.getByRole("tab", { name: "Vidéos" }).waitFor();
    expect(await page.locator('input[type=file][accept="video/*"]').count()).toBeGreaterThan(0);
    const row = page.locator(".library-row", { hasText: "Cardio <b>fort</b>" });
    await row.waitFor();
    expect(await row.locator("b").count()).toBe(0);
    expect(await row.locator("img.thumb").getAttribute("src")).toMatch(/^\/api\/thumbnails\//);
    await picture("library");
  });

  it("shows a dropped file's progress bar, then its import, then its row in the library", async () => {
    await open("Imports");
    const video = makeVideo(join(media, "dropped.mp4"), 2, 550);
    await dropFiles(page.locator("#panel-uploads .drop-zone").first(), [{ name: "Étirements.mp4", path: video, type: "video/mp4" }]);
    const bar = page.getByRole("progressbar", { name: "Envoi de Étirements.mp4" });
    await bar.waitFor();
    await page.locator(".job-row[data-stage=done]", { hasText: "Étirements" }).waitFor({ timeout: 60_000 });
    await picture("uploads");
    await open("Bibliothèque");
    await page.locator(".library-row", { hasText: "Étirements" }).waitFor();
  });

  it("retries a failed upload without choosing the file again", async () => {
    await open("Imports");
    let refused = false;
    await page.route("**/api/videos/upload", async (route) => {
      if (!refused) {
        refused = true;
        await route.abort("connectionreset");
      } else await route.continue();
    });
    const video = makeVideo(join(media, "flaky.mp4"), 2, 600);
    await page.locator('#panel-uploads input[type=file][accept="video/*"]').setInputFiles(video);
    const retry = page.getByRole("button", { name: "Réessayer l’envoi de flaky.mp4" });
    await retry.click();
    await page.locator(".upload-row[data-state=sent]", { hasText: "flaky.mp4" }).waitFor();
    await page.unroute("**/api/videos/upload");
    await page.locator(".job-row[data-stage=done]", { hasText: "flaky" }).waitFor({ timeout: 60_000 });
  });

  it("keeps an audio course's tracks in the order they were dragged into, after a reload", async () => {
    await open("Bibliothèque");
    await page.getByRole("tab", { name: "Cours audio" }).click();
    await page.getByRole("button", { name: "Pistes « Spinning du soir »" }).click();
    const handle = (title: string) => page.getByRole("button", { name: `Déplacer « ${title} » (flèches haut et bas)` });
    await handle("Retour au calme").dragTo(handle("Échauffement"), { targetPosition: { x: 5, y: 2 } });
    await waitForValue(page, trackOrder, (o) => o[0] === "Retour au calme", 15_000, "dragged order");
    expect(await trackOrder()).toEqual(["Retour au calme", "Échauffement", "Montée"]);

    // The same by keyboard: the handle moves its track with the arrow keys.
    await handle("Montée").focus();
    await page.keyboard.press("ArrowUp");
    await waitForValue(page, trackOrder, (o) => o[1] === "Montée", 15_000, "keyboard order");
    await picture("audio");

    await page.reload();
    await page.getByRole("tab", { name: "Cours audio" }).click();
    await page.getByRole("button", { name: "Pistes « Spinning du soir »" }).click();
    await handle("Montée").waitFor();
    const shown = await page.locator(".course-tracks .sortable-row .row-title").allTextContents();
    expect(shown).toEqual(["Retour au calme", "Montée", "Échauffement"]);
  });

  it("builds an audio playlist with a background for one of its tracks, by keyboard", async () => {
    await page.getByRole("tab", { name: "Playlists audio" }).click();
    await page.getByRole("button", { name: "Nouvelle playlist" }).press("Enter");
    const editor = page.locator(".playlist-editor");
    await editor.getByLabel("Nom de la playlist").fill("Mix du mardi");
    const picker = editor.getByLabel("Élément à ajouter");
    await picker.locator("option", { hasText: "Montée" }).waitFor({ state: "attached" });
    for (const track of ["Montée", "Échauffement"]) {
      await picker.selectOption({ label: `Spinning du soir — ${track}` });
      await editor.getByRole("button", { name: "Ajouter" }).press("Enter");
    }
    await editor.getByLabel("Fond pendant « Spinning du soir — Échauffement »").selectOption({ label: "Plage" });
    await editor.getByRole("button", { name: "Monter « Spinning du soir — Échauffement »" }).press("Enter");
    await editor.getByRole("button", { name: "Enregistrer" }).press("Enter");
    await page.locator(".library-row", { hasText: "Mix du mardi" }).waitFor();
    await picture("audio-playlists");
    const [summary] = await service.json<{ id: number; name: string }[]>("/api/audio-playlists");
    const detail = await service.json<{ items: { track: { title: string }; background: { title: string } | null }[] }>(`/api/audio-playlists/${summary.id}`);
    expect(detail.items.map((i) => [i.track.title, i.background?.title ?? null])).toEqual([["Échauffement", "Plage"], ["Montée", null]]);
  });

  it("repaints every open page when the theme changes", async () => {
    const kiosk = await openScreen(`${service.origin}/kiosk?channel=cable`);
    try {
      await open("Réglages");
      await page.getByRole("radio", { name: "Menthe" }).check();
      for (const p of [page, kiosk.page]) {
        await waitForValue(p, () => p.evaluate(() => document.documentElement.dataset.theme), (v) => v === "menthe", 15_000, "theme");
      }
      expect((await service.json("/api/settings")).theme).toBe("menthe");
      await picture("settings");
    } finally {
      await kiosk.close();
    }
  });

  it("names its controls in English once the language changes, live", async () => {
    await page.getByRole("radio", { name: "English" }).check();
    await page.getByRole("link", { name: "Library" }).waitFor();
    await page.getByRole("radio", { name: "Français" }).check();
    await page.getByRole("link", { name: "Bibliothèque" }).waitFor();
  });

  it("lists every page of the studio with a working link and a QR code, and the .local name only once published", async () => {
    // One press from any section, the header's link brings the card into view.
    await open("Bibliothèque");
    await page.getByRole("banner").getByRole("link", { name: "Écrans", exact: true }).click();
    const card = page.getByRole("region", { name: "Écrans", exact: true });
    await card.getByRole("listitem").first().waitFor();
    await waitForValue(page, () => card.evaluate((node) => Math.round(node.getBoundingClientRect().top)), (top) => top >= 0 && top < 200, 5000, "the card in view");
    // Opened on the machine itself, the administration gives the address other devices reach.
    const { network } = await service.json<{ network: { local_ip: string | null; port: number } }>("/api/settings");
    const origin = network.local_ip ? `http://${network.local_ip}:${network.port}` : service.origin;
    const tiles = await card.getByRole("listitem").evaluateAll((items) =>
      items.map((li) => ({
        name: li.querySelector("h4")?.textContent,
        links: [...li.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]),
        qr: li.querySelector("svg[role=img]")?.getAttribute("aria-label"),
        drawn: (li.querySelector("svg path")?.getAttribute("d")?.length ?? 0) > 100,
      })),
    );
    const expected = [
      ["Écran câblé", "/kiosk/?channel=cable"],
      ["Écran réseau", "/kiosk/?channel=network"],
      ["Cinéma libre-service, écran câblé", "/cinema/?channel=cable"],
      ["Cinéma libre-service, écran réseau", "/cinema/?channel=network"],
      ["Lecteur radio", "/radio/"],
      ["Télécommande", "/remote/"],
    ];
    expect(tiles).toEqual(expected.map(([name, path]) => ({ name, links: [[origin + path, origin + path]], qr: `Code QR, ${name} : ${origin}${path}`, drawn: true })));
    // This service publishes no .local name: neither card offers it.
    expect(await page.locator("#panel-settings").getByText(".local").count()).toBe(0);
    await screenshots(page, "admin-screen-pages", [[1920, 1080], [1280, 800], [390, 844]], { width: 1280, height: 800 });

    // From any other device the administration gives its own address, and each link opens its
    // page beside it. (*.localhost reaches this machine without being its loopback name.)
    const elsewhere = await openScreen(`http://studio.localhost:${service.port}/#settings`, { width: 1280, height: 800 });
    try {
      const theirs = elsewhere.page.getByRole("region", { name: "Écrans", exact: true });
      for (const [name, path, ready] of [["Écran câblé", "/kiosk/?channel=cable", "#idle-screen"], ["Télécommande", "/remote/", "#launcher"]]) {
        const link = theirs.getByRole("listitem").filter({ has: elsewhere.page.getByRole("heading", { name, exact: true }) }).getByRole("link");
        expect(await link.getAttribute("href")).toBe(`http://studio.localhost:${service.port}${path}`);
        const [opened] = await Promise.all([elsewhere.context.waitForEvent("page"), link.click()]);
        await opened.locator(ready).waitFor({ state: "visible", timeout: 15_000 });
        await opened.close();
      }
      expect(elsewhere.foreignRequests).toEqual([]);
    } finally {
      await elsewhere.close();
    }

    // Once the service says it published the name, both cards give it.
    await page.route("**/api/settings", async (route) => {
      const answer = await route.fetch();
      const settings = await answer.json();
      await route.fulfill({ response: answer, json: { ...settings, network: { ...settings.network, mdns_published: true } } });
    });
    try {
      await open("Système");
      await open("Réglages");
      await card.getByRole("link", { name: "http://zorvel.local:" + network.port + "/radio/" }).waitFor();
      expect(await card.getByRole("link", { name: /^http:\/\/zorvel\.local:\d+\// }).count()).toBe(6);
      expect(await page.locator(".network").getByRole("link", { name: `http://zorvel.local:${network.port}`, exact: true }).count()).toBe(1);
    } finally {
      await page.unroute("**/api/settings");
      await open("Système");
      await open("Réglages");
    }
    await card.getByRole("link", { name: /zorvel\.local/ }).first().waitFor({ state: "detached" });
  });

  it("shows where everything is kept, with the four watched folders and whether each is watched", async () => {
    await open("Réglages");
    const card = page.getByRole("region", { name: "Dossiers", exact: true });
    const settings = await service.json<{ paths: Record<string, string>; network: { port: number } }>("/api/settings");
    await card.getByText(settings.paths.radio_watch_dir).waitFor();
    const text = (await card.textContent()) ?? "";
    for (const shown of [settings.paths.media_dir, settings.paths.radio_dir, settings.paths.radio_announcements_dir, settings.paths.audio_watch_dir])
      expect(text).toContain(shown);
    for (const label of ["Dossier surveillé : vidéos", "Dossier surveillé : fonds", "Dossier surveillé : cours audio", "Dossier surveillé : radio", "Port", "Musique sous une annonce"])
      expect(text).toContain(label);
    expect(text).toContain(String(settings.network.port));
    expect(await card.getByText("surveillé", { exact: true }).count()).toBe(4);
  });

  it("brings back the saved library when a backup is restored", async () => {
    await open("Système");
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("link", { name: "Télécharger une sauvegarde" }).click()]);
    const archive = join(media, "backup.zip");
    await download.saveAs(archive);
    const before = (await service.json<{ title: string }[]>("/api/videos")).map((v) => v.title).sort();
    const victim = (await service.json<{ id: number; title: string }[]>("/api/videos")).find((v) => v.title === "Étirements")!;
    await service.json(`/api/videos/${victim.id}`, { method: "DELETE" });

    await page.locator("#panel-system input[type=file][accept*=zip]").setInputFiles(archive);
    await page.getByRole("dialog").getByRole("button", { name: "Restaurer" }).click();
    await page.locator(".upload-row[data-state=sent]", { hasText: "backup.zip" }).waitFor();
    await service.ended();
    await service.start();
    const after = (await service.json<{ title: string }[]>("/api/videos")).map((v) => v.title).sort();
    expect(after).toEqual(before);
    await open("Bibliothèque");
    await page.locator(".library-row", { hasText: "Cardio <b>fort</b>" }).waitFor({ timeout: 30_000 });
  });

  it("asks for the exact phrase before wiping the studio's data", async () => {
    await open("Système");
    await page.getByRole("button", { name: "Remettre à zéro les données" }).click();
    const dialog = page.getByRole("dialog");
    const confirm = dialog.getByRole("button", { name: "Remettre à zéro les données" });
    await dialog.getByRole("textbox").fill("REINITIALISE");
    expect(await confirm.isDisabled()).toBe(true);
    await dialog.getByRole("button", { name: "Annuler" }).click();
    await dialog.waitFor({ state: "detached" });
    expect((await service.json<unknown[]>("/api/videos")).length).toBeGreaterThan(0);
    await picture("system");
  });

  it("reaches every section by keyboard and passes axe-core on each, with nothing fetched from elsewhere", async () => {
    await injectAxe(page);
    for (const section of SECTIONS) {
      await page.getByRole("navigation").getByRole("link").first().focus();
      const names = ["library", "uploads", "schedule", "radio", "settings", "system"];
      for (let i = 0; i < names.indexOf(section); i++) await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
      await page.locator(`#panel-${section}:not([hidden])`).waitFor();
      const found = await page.evaluate(async () => {
        const result = await (window as unknown as { axe: { run: (ctx: Document, o: object) => Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe.run(document, {});
        return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
      });
      expect(found, section).toEqual([]);
    }
    expect(admin.foreignRequests).toEqual([]);
  });

  it("keeps every theme readable", async () => {
    await open("Bibliothèque");
    await page.getByRole("tab", { name: "Cours audio" }).click();
    for (const theme of THEMES) {
      const found = await page.evaluate(async (theme) => {
        document.documentElement.dataset.theme = theme;
        const result = await (window as unknown as { axe: { run: (ctx: Document, o: object) => Promise<{ violations: { id: string; nodes: { target: string[] }[] }[] }> } }).axe.run(document, { runOnly: ["color-contrast"] });
        return result.violations.map((v) => v.nodes.map((n) => n.target.join(" ")).join(", "));
      }, theme);
      expect(found, theme).toEqual([]);
    }
  });
});
