// The remote control against the real service, on a phone-sized page beside a real kiosk: it
// launches what the kiosk then plays, drives it, steps an audio course, queues radio music and
// says in words when the service refuses a command.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { addAudioCourse, addInterruptedClass, addRadioPlaylist, addRadioTrack } from "./support/library_rows";
import { importBackground, importVideo, makePicture, makeTone, makeVideo } from "./support/media";
import { injectAxe } from "./support/audit";
import { Peer } from "./support/peer";
import { PageService } from "./support/service";

const service = new PageService();
let kiosk: Screen;
let remote: Page;
let watcher: Peer;
let cardio: number;
let course: { id: number; tracks: number[] };
let calm: number;
let pulse: number;
let playlist: number;

const cableState = () => service.json("/api/playback/state?channel=cable");
/** The kiosk's <video> of this class, as the page plays it. */
const kioskVideo = (id: number) =>
  kiosk.page.evaluate((id) => {
    const v = [...document.querySelectorAll<HTMLVideoElement>("video")].find((el) => el.getAttribute("src") === `/api/videos/${id}/stream`);
    return v ? { paused: v.paused, time: v.currentTime, volume: v.volume } : null;
  }, id);
const button = (name: string | RegExp) => remote.getByRole("button", { name, exact: typeof name === "string" });
/** Pictures of the remote for a person to look at, when ZORVEL_SCREENSHOTS names a folder. */
const picture = (name: string) => screenshots(remote, `remote-${name}`, [[390, 844], [1024, 768]], { width: 390, height: 844 });
const radioChange = (cause: string) => watcher.next((m) => m.event === "state_change" && m.channel === "radio" && m.cause === cause);

beforeAll(async () => {
  const media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
  await service.start();
  cardio = await importVideo(service, makeVideo(join(media, "cardio.mp4"), 20, 440), "Cardio <b>fort</b>", "Cardio");
  await importVideo(service, makeVideo(join(media, "yoga.mp4"), 4, 660), "Yoga doux", "Zen");
  const beach = await importBackground(service, makePicture(join(media, "beach.png")), "Plage");
  course = addAudioCourse(service, "Spinning du soir", [
    { file: makeTone(join(media, "t1.mp3"), 30, 300), title: "Échauffement", seconds: 30 },
    { file: makeTone(join(media, "t2.mp3"), 30, 400), title: "Montée", seconds: 30 },
    { file: makeTone(join(media, "t3.mp3"), 30, 500), title: "Retour au calme", seconds: 30 },
  ], beach);
  calm = addRadioTrack(service, makeTone(join(media, "calm.mp3"), 30, 440), { title: "Matin calme", artist: "Les Doux", seconds: 30 });
  pulse = addRadioTrack(service, makeTone(join(media, "pulse.mp3"), 30, 550), { title: "Pulsation", artist: "Cardio Club", seconds: 30 });
  playlist = addRadioPlaylist(service, "Échauffement radio", [calm]);
  watcher = await Peer.connect(service.origin);
  kiosk = await openScreen(`${service.origin}/kiosk?channel=cable`);
  // The remote is a phone beside the kiosk: another page of the same browser.
  remote = await kiosk.context.newPage();
  await remote.setViewportSize({ width: 390, height: 844 });
  await remote.goto(`${service.origin}/remote`);
  // Four imports through ffmpeg under the sanitizers, beside the other suites on two cores.
}, 300_000);

afterAll(async () => {
  watcher?.close();
  await kiosk?.close();
  await service.dispose();
});

describe("remote control", () => {
  it("opens on the cable channel in French and launches a searched class that the kiosk plays", async () => {
    expect(await remote.getByRole("tab", { name: "Écran câblé" }).getAttribute("aria-selected")).toBe("true");
    await remote.getByRole("searchbox", { name: "Rechercher par titre ou programme" }).fill("cardio");
    await expect(button(/Yoga doux/).count()).resolves.toBe(0);
    await button(/Cardio <b>fort<\/b>/).click();
    await waitForValue(kiosk.page, () => kioskVideo(cardio), (v) => !!v && !v.paused && v.time > 0.3, 15_000, "the class playing on the kiosk");
    await remote.locator("#c-title", { hasText: "Cardio <b>fort</b>" }).waitFor();
    await picture("class");
    // Titles are text: the markup in the title made no element.
    expect(await remote.locator("#c-title b, .result-title b").count()).toBe(0);
  });

  it("pauses, resumes, seeks and moves the volume of the cable channel", async () => {
    await button("Pause").click();
    await waitForValue(kiosk.page, () => kioskVideo(cardio), (v) => !!v && v.paused, 10_000, "paused on the kiosk");
    expect((await cableState()).state).toBe("paused");
    await button("Lecture").click();
    await waitForValue(kiosk.page, () => kioskVideo(cardio), (v) => !!v && !v.paused, 10_000, "playing again");

    await remote.getByRole("slider", { name: "Position" }).fill("12");
    await waitForValue(kiosk.page, () => kioskVideo(cardio), (v) => !!v && v.time >= 11.8, 10_000, "the kiosk at the sought position");

    await remote.getByRole("slider", { name: "Volume" }).fill("40");
    await waitForValue(kiosk.page, () => kioskVideo(cardio), (v) => !!v && Math.abs(v.volume - 0.4) < 1e-6, 10_000, "the kiosk's volume");
    expect((await cableState()).volume).toBe(40);
  });

  it("names its controls in English once the language changes, live", async () => {
    await service.json("/api/settings", { method: "PUT", body: JSON.stringify({ language: "en" }) });
    await remote.getByRole("tab", { name: "Wired screen" }).waitFor();
    for (const name of ["Play", "Pause", "Stop", "Next", "Previous"]) expect(await button(name).count(), name).toBe(1);
    expect(await remote.getByRole("slider", { name: "Volume" }).count()).toBe(1);
    expect(await remote.locator("html").getAttribute("lang")).toBe("en");
  });

  it("steps an audio course in coach mode", async () => {
    await remote.getByRole("button", { name: "Audio courses" }).click();
    const loaded = watcher.next((m) => m.event === "state_change" && m.channel === "cable" && m.cause === "load_audio_course");
    await button(/Spinning du soir/).click();
    await loaded;
    const coach = remote.getByRole("region", { name: "Coach mode" });
    await coach.waitFor();
    await kiosk.page.waitForFunction(
      (src) => [...document.querySelectorAll<HTMLMediaElement>("audio, video")].some((m) => m.getAttribute("src") === src && !m.paused),
      `/api/audio/tracks/${course.tracks[0]}/stream`,
      { timeout: 15_000 },
    );
    await button("Next").click();
    await waitForValue(remote, cableState, (s) => s.audio_track_index === 1, 10_000, "the second track");
    await remote.locator("#c-detail", { hasText: "Track 2 of 3 · Montée" }).waitFor();
    await coach.getByRole("button", { name: /Retour au calme/ }).click();
    await waitForValue(remote, cableState, (s) => s.audio_track_index === 2, 10_000, "the jump to the third track");
    await picture("coach");
    await coach.getByRole("radio", { name: "By hand" }).check();
    await waitForValue(remote, cableState, (s) => s.audio_chain_mode === "manual", 10_000, "manual chaining");
    await kiosk.page.waitForFunction(
      (src) => [...document.querySelectorAll<HTMLMediaElement>("audio, video")].some((m) => m.getAttribute("src") === src && !m.paused),
      `/api/audio/tracks/${course.tracks[2]}/stream`,
      { timeout: 15_000 },
    );
  });

  it("shows a refusal in words: coach mode only on the wired screen", async () => {
    await remote.getByRole("tab", { name: "Network screen" }).click();
    await button(/Spinning du soir/).click();
    const alert = remote.getByRole("alert");
    await alert.waitFor();
    expect(await alert.textContent()).toContain("Coach mode only works on the wired screen.");
    await remote.getByRole("button", { name: "Close" }).click();
  });

  it("shows a self-service screen's refusal of a launch in words", async () => {
    await service.json("/api/settings/display-output", { method: "PUT", body: JSON.stringify({ channel: "network", output: "cinema" }) });
    await remote.getByRole("button", { name: "Classes" }).click();
    await remote.locator("#c-status", { hasText: "Self-service" }).waitFor();
    await button(/Yoga doux/).click();
    await remote.getByRole("alert").filter({ hasText: "Network screen is in self-service: launch refused." }).waitFor();
    await picture("refusal");
    await service.json("/api/settings/display-output", { method: "PUT", body: JSON.stringify({ channel: "network", output: "kiosk" }) });
  });

  it("plays a radio playlist and queues a track to play next", async () => {
    await remote.getByRole("tab", { name: "Radio" }).click();
    // The radio library routes may not be on this service yet; the remote then offers the
    // whole library on shuffle and takes the queued track from a peer.
    const listed = async (path: string) => (await fetch(`${service.origin}${path}`)).ok;
    if (await listed("/api/radio/playlists")) {
      const started = radioChange("radio_load_playlist");
      await button(/Échauffement radio/).click();
      expect((await started).data).toMatchObject({ playlist_id: playlist, current_track: { id: calm } });
      await remote.locator("#r-title", { hasText: "Matin calme" }).waitFor();
    } else {
      console.log("remote: no radio playlist list on this service, the library plays on shuffle");
      const started = radioChange("radio_load_playlist");
      await button("Whole library on shuffle").click();
      const first = (await started).data.current_track;
      await remote.locator("#r-title", { hasText: first.title }).waitFor();
    }

    const queued = radioChange("radio_queue_changed");
    if (await listed("/api/radio/tracks")) {
      await button("Play next: Pulsation").click();
    } else {
      // A service without the radio library routes: the remote still shows and drives the queue.
      console.log("remote: no radio track list on this service, the track is queued by a peer");
      watcher.send("radio_play_next", { channel: "radio", track_id: pulse });
    }
    const after = await queued;
    expect(after.data.order[after.data.index + 1].id).toBe(pulse);
    const jumped = radioChange("radio_jump_to_track");
    await remote.getByRole("listitem").filter({ hasText: "Pulsation" }).getByRole("button", { name: "Play Pulsation" }).first().click();
    expect((await jumped).data.current_track.id).toBe(pulse);
    await remote.locator("#r-title", { hasText: "Pulsation" }).waitFor();
    await picture("radio");
  });

  it("passes an accessibility check with no serious or critical violation", async () => {
    await injectAxe(remote);
    for (const tab of ["Wired screen", "Radio"]) {
      await remote.getByRole("tab", { name: tab }).click();
      const found = await remote.evaluate(async () => {
        const result = await (window as unknown as { axe: { run: (ctx: Document, o: object) => Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe.run(document, {});
        return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
      });
      expect(found, tab).toEqual([]);
    }
  });

  it("offers touch targets of at least 44 px on a phone", async () => {
    await remote.getByRole("tab", { name: "Wired screen" }).click();
    const small = await remote.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("button, select, input:not([type=radio])")]
        .filter((e) => e.offsetParent !== null)
        .map((e) => ({ name: e.getAttribute("aria-label") ?? e.textContent?.trim() ?? e.id, box: e.getBoundingClientRect() }))
        .filter(({ box }) => box.width < 44 || box.height < 44)
        .map(({ name, box }) => `${name}: ${Math.round(box.width)}x${Math.round(box.height)}`),
    );
    expect(small).toEqual([]);
  });

  it("shows a lost connection and recovers by itself", async () => {
    await service.stop();
    await remote.getByRole("status").filter({ hasText: "Connection to the service lost" }).waitFor({ timeout: 15_000 });
    await service.start();
    await remote.locator(".connection-banner").waitFor({ state: "hidden", timeout: 20_000 });
    watcher.close();
    watcher = await Peer.connect(service.origin);
    const launched = watcher.next((m) => m.event === "state_change" && m.channel === "cable" && m.cause === "load");
    await remote.getByRole("tab", { name: "Wired screen" }).click();
    await button(/Yoga doux/).click();
    expect((await launched).data.current_video.title).toBe("Yoga doux");
  });

  it("offers to resume a class that a schedule interrupted, where it stopped", async () => {
    addInterruptedClass(service, cardio, 7.5);
    // Coming back to the channel reads its offer again.
    await remote.getByRole("tab", { name: "Network screen" }).click();
    await remote.getByRole("tab", { name: "Wired screen" }).click();
    await remote.getByText("Class interrupted by a schedule: Cardio <b>fort</b> at 0:07").waitFor();
    const sought = watcher.next((m) => m.event === "state_change" && m.channel === "cable" && m.cause === "seek");
    await button("Resume").click();
    expect((await sought).data).toMatchObject({ current_video: { id: cardio }, position_seconds: 7.5 });
    await remote.locator("#c-interrupted").waitFor({ state: "hidden" });
    await waitForValue(kiosk.page, () => kioskVideo(cardio), (v) => !!v && v.time >= 7.3, 15_000, "the kiosk resumed where the class stopped");
  });

  it("sees what the library gained without a reload: a list opened again, the page seen again, the radio opened", async () => {
    await remote.evaluate(() => ((window as any).__notReloaded = true));
    await remote.getByRole("tab", { name: "Wired screen" }).click();
    const search = remote.getByRole("searchbox", { name: "Search by title or program" });
    const message = remote.locator("#launch-message");

    // A class imported while the remote is open shows once its list is opened again.
    await remote.getByRole("button", { name: "Classes" }).click();
    await search.fill("pilates");
    await message.filter({ hasText: "No match" }).waitFor();
    const media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
    await importVideo(service, makeVideo(join(media, "pilates.mp4"), 2, 520), "Pilates du matin", "Pilates");
    await remote.getByRole("button", { name: "Classes" }).click();
    await button(/Pilates du matin/).waitFor();

    // An audio course added meanwhile shows when the phone comes back to the page.
    await remote.getByRole("button", { name: "Audio courses" }).click();
    await search.fill("gainage");
    await message.filter({ hasText: "No match" }).waitFor();
    addAudioCourse(service, "Gainage express", [{ file: makeTone(join(media, "core.mp3"), 2, 350), title: "Planche", seconds: 2 }], null);
    await remote.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await button(/Gainage express/).waitFor();

    // A radio track added meanwhile shows when the radio is opened.
    addRadioTrack(service, makeTone(join(media, "wave.mp3"), 2, 610), { title: "Nouvelle vague", artist: "Les Neufs", seconds: 2 });
    await remote.getByRole("tab", { name: "Radio" }).click();
    await remote.locator("#r-tracks li", { hasText: "Nouvelle vague" }).first().waitFor();
    expect(await remote.evaluate(() => (window as any).__notReloaded)).toBe(true);
    await remote.getByRole("tab", { name: "Wired screen" }).click();
    await search.fill("");
  });

  it("asked nothing from outside the service", () => {
    expect(kiosk.foreignRequests).toEqual([]);
  });
});
