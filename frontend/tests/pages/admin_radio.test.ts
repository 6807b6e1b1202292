// The radio section of the administration against the real service, driven by keyboard: a ZIP of
// tagged music with embedded covers uploaded and imported, its albums listed with their covers,
// a track edited and deleted, a playlist made the default ambience, an announcement played in the
// page and rules refused in the service's words.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { seriousViolations } from "./support/audit";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { addAnnouncement } from "./support/library_rows";
import { makePicture, makeTone } from "./support/media";
import { pressOn } from "./support/keyboard";
import { PageService } from "./support/service";

const service = new PageService();
/** The desk and the tablet. */
const SIZE = { width: 1280, height: 800 };
const SIZES: [number, number][] = [[1280, 800], [768, 1024]];
let admin: Screen;
let page: Page;
let archive: string;
let media: string;

const DAWN = "Lever <b>du</b> jour";

/** An MP3 tone with its tags and the picture embedded as its cover. */
function taggedTrack(name: string, tags: { title: string; artist: string; album: string; track: number }, cover: string, tone: number): string {
  const plain = makeTone(join(media, `plain-${name}`), 2, tone);
  const path = join(media, name);
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-i", plain, "-i", cover, "-map", "0:a", "-map", "1:v", "-c", "copy",
    "-id3v2_version", "3", "-disposition:v", "attached_pic", "-metadata", `title=${tags.title}`, "-metadata", `artist=${tags.artist}`,
    "-metadata", `album=${tags.album}`, "-metadata", `track=${tags.track}`, path]);
  return path;
}

const part = (name: string) => page.getByRole("tabpanel", { name });

beforeAll(async () => {
  media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
  await service.start();
  const cover = makePicture(join(media, "cover.png"));
  const tracks = [
    taggedTrack("01.mp3", { title: DAWN, artist: "Les Matinaux", album: "Aube", track: 1 }, cover, 440),
    taggedTrack("02.mp3", { title: "Plein soleil", artist: "Les Matinaux", album: "Aube", track: 2 }, cover, 550),
  ];
  archive = join(media, "aube.zip");
  execFileSync("zip", ["-q", "-j", archive, ...tracks]);
  admin = await openScreen(`${service.origin}/`, SIZE);
  page = admin.page;
  await pressOn(page.getByRole("link", { name: "Radio" }));
  await part("Morceaux").waitFor();
}, 120_000);

afterAll(async () => {
  await admin?.close();
  await service.dispose();
});

describe("radio section", () => {
  it("uploads a ZIP with a progress bar, follows its import and lists its album with its cover", async () => {
    const tracksPart = part("Morceaux");
    await tracksPart.getByLabel("Fichiers audio", { exact: true }).setInputFiles(archive);
    await tracksPart.getByRole("progressbar", { name: "Envoi de aube.zip" }).waitFor();
    await tracksPart.getByText("aube.zip : importé").waitFor({ timeout: 60_000 });
    const albums = tracksPart.getByRole("list").filter({ has: page.getByRole("img", { name: "Pochette de Aube" }) });
    await albums.getByRole("button", { name: "Afficher l’album Aube" }).waitFor();
    await waitForValue(page, () => albums.getByRole("img", { name: "Pochette de Aube" }).evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), (w) => Number(w) > 0, 15_000, "album cover");
    expect(await service.json("/api/radio/albums")).toMatchObject([{ album: "Aube", track_count: 2 }]);
  });

  it("shows a title holding markup as text", async () => {
    const row = part("Morceaux").getByRole("listitem").filter({ has: page.getByRole("button", { name: `Modifier ${DAWN}` }) });
    expect(await row.locator(".track-title").textContent()).toBe(DAWN);
    expect(await part("Morceaux").locator(".tracks b").count()).toBe(0);
  });

  it("edits a track's tags from its dialog, then filters by tag", async () => {
    await pressOn(part("Morceaux").getByRole("button", { name: `Modifier ${DAWN}` }));
    const dialog = page.getByRole("dialog", { name: "Modifier le morceau" });
    await dialog.getByLabel("Tags (séparés par des virgules)").fill("matin, calme, matin");
    await pressOn(dialog.getByRole("button", { name: "Enregistrer" }));
    await dialog.waitFor({ state: "hidden" });
    const [dawn] = await service.json(`/api/radio/tracks?q=Lever`);
    expect(dawn.tags).toEqual(["calme", "matin"]);
    await waitForValue(page, () => part("Morceaux").getByLabel("Tag", { exact: true }).locator("option").allTextContents(), (o) => o.includes("matin (1)"), 10_000, "tag choice");
    await part("Morceaux").getByLabel("Tag", { exact: true }).selectOption("matin");
    await waitForValue(page, () => part("Morceaux").locator(".tracks .track-title").allTextContents(), (titles) => titles.length === 1 && titles[0] === DAWN, 10_000, "tracks of the tag");
    await part("Morceaux").getByLabel("Tag", { exact: true }).selectOption("");
  });

  it("deletes a track after confirmation", async () => {
    await pressOn(part("Morceaux").getByRole("button", { name: "Supprimer Plein soleil" }));
    await pressOn(page.getByRole("dialog").getByRole("button", { name: "Supprimer" }));
    await waitForValue(page, () => service.json("/api/radio/tracks"), (t) => t.length === 1, 10_000, "track deleted");
    await part("Morceaux").getByRole("button", { name: "Supprimer Plein soleil" }).waitFor({ state: "detached" });
  });

  it("makes a playlist and chooses it as the default ambience", async () => {
    await pressOn(page.getByRole("tab", { name: "Morceaux" }), "ArrowRight");
    const playlists = part("Playlists");
    await pressOn(playlists.getByRole("button", { name: "Nouvelle playlist" }));
    await playlists.getByLabel("Nom de la playlist").fill("  Matin  ");
    await playlists.getByLabel("Ajouter un morceau").selectOption({ label: `${DAWN} — Les Matinaux` });
    await pressOn(playlists.getByRole("button", { name: "Ajouter", exact: true }));
    await pressOn(playlists.getByRole("button", { name: "Enregistrer" }));
    await pressOn(playlists.getByRole("button", { name: "Choisir Matin comme ambiance par défaut" }));
    await playlists.getByRole("button", { name: "Retirer Matin de l’ambiance par défaut" }).waitFor();
    const [matin] = await service.json("/api/radio/playlists");
    expect(matin).toMatchObject({ name: "Matin", is_default: true, item_count: 1 });
    expect(await seriousViolations(page)).toEqual([]);
    await screenshots(page, "admin-radio-playlists", SIZES, SIZE);
  });

  it("plays an announcement in the page and refuses rules in the service's words", async () => {
    const id = addAnnouncement(service, makeTone(join(media, "drink.mp3"), 2, 880), "Pensez à <i>boire</i>", 2);
    await pressOn(page.getByRole("tab", { name: "Playlists" }), "ArrowRight");
    const announcements = part("Annonces");
    const player = announcements.getByLabel("Écoute de Pensez à <i>boire</i>");
    await player.waitFor();
    expect(await player.getAttribute("src")).toBe(`/api/radio/announcements/${id}/stream`);
    expect(await player.evaluate((a: HTMLAudioElement) => new Promise<number>((done) => {
      a.addEventListener("loadedmetadata", () => done(a.duration), { once: true });
      a.load();
    }))).toBeGreaterThan(1);

    await announcements.getByLabel("Type de règle").selectOption("fixed_times");
    await announcements.getByLabel("Heures (HH:MM, séparées par des virgules)").fill("09:00, 9:30");
    await pressOn(announcements.getByRole("button", { name: "Ajouter la règle" }));
    await announcements.getByRole("alert").filter({ hasText: "Horaire invalide : '9:30' (attendu HH:MM)" }).waitFor();
    await announcements.getByLabel("Type de règle").selectOption("every_n_tracks");
    await pressOn(announcements.getByRole("button", { name: "Ajouter la règle" }));
    await announcements.getByRole("alert").filter({ hasText: "n_tracks est requis pour une règle « toutes les N musiques »" }).waitFor();
    expect(await service.json("/api/radio/announcement-rules")).toEqual([]);
    await announcements.getByLabel("Nombre de musiques").fill("3");
    await pressOn(announcements.getByRole("button", { name: "Ajouter la règle" }));
    await announcements.getByText("Toutes les 3 musiques").waitFor();
    expect(await service.json("/api/radio/announcement-rules")).toMatchObject([{ rule_type: "every_n_tracks", n_tracks: 3, times_of_day: null, enabled: true }]);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshots(page, "admin-radio-announcements", SIZES, SIZE);
  });

  it("passes axe-core on the tracks, and asks nothing from outside", async () => {
    await pressOn(page.getByRole("tab", { name: "Morceaux" }));
    await part("Morceaux").getByRole("button", { name: `Modifier ${DAWN}` }).waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await screenshots(page, "admin-radio-tracks", SIZES, SIZE);
    expect(admin.foreignRequests).toEqual([]);
  });
});
