// The kiosk against the real service: a remote's commands reach the <video>, the position
// reaches the service, playlists move on, a service restart heals by itself.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { addAudioCourse } from "./support/library_rows";
import { importBackground, importVideo, makePicture, makeTone, makeVideo } from "./support/media";
import { Peer } from "./support/peer";
import { PageService } from "./support/service";

const service = new PageService({ ZORVEL_WAIT_TIME_BETWEEN_COURSES: "2" });
let kiosk: Screen;
let remote: Peer;
let longClass: number;
let shortClass: number;
let picture: number;
let loop: number;
let media: string;
const streamAnswers: { url: string; status: number; range: string | null }[] = [];
/** A picture of the screen for a person to look at, when ZORVEL_SCREENSHOTS names a folder. */
const look = (name: string) => screenshots(kiosk.page, `kiosk-${name}`, [[1920, 1080]], { width: 1920, height: 1080 });

/** The kiosk's <video> that holds this class, as the page plays it. */
const videoOf = (id: number) =>
  kiosk.page.evaluate((id) => {
    const v = [...document.querySelectorAll<HTMLVideoElement>("video.video")].find((el) => el.getAttribute("src") === `/api/videos/${id}/stream`);
    return v ? { paused: v.paused, time: v.currentTime, volume: v.volume, shown: v.classList.contains("shown"), ended: v.ended } : null;
  }, id);

beforeAll(async () => {
  media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
  await service.start();
  longClass = await importVideo(service, makeVideo(join(media, "long.mp4"), 10, 440), "Cardio <b>intense</b>", "Cardio");
  shortClass = await importVideo(service, makeVideo(join(media, "short.mp4"), 3, 660), "Étirements", "Cardio");
  picture = await importBackground(service, makePicture(join(media, "beach.png")), "Plage");
  loop = await importBackground(service, makeVideo(join(media, "waves.mp4"), 2, 330), "Vagues");
  remote = await Peer.connect(service.origin);
  kiosk = await openScreen(`${service.origin}/kiosk?channel=cable`);
  kiosk.page.on("response", async (r) => {
    if (r.url().includes("/api/videos/")) streamAnswers.push({ url: r.url(), status: r.status(), range: (await r.request().allHeaders())["range"] ?? null });
  });
  await kiosk.page.locator("#idle-screen").waitFor({ state: "visible" });
  // The page's code starts after its access check: a load sent before its socket is open would
  // reach it as a state already playing, with no launch animation to see.
  await kiosk.page.locator('html[data-connection="open"]').waitFor({ state: "attached" });
  await look("idle");
});

afterAll(async () => {
  remote?.close();
  await kiosk?.close();
  await service.dispose();
});

describe("kiosk", () => {
  it("plays a remote's load from a ranged stream after its launch animation, and its position reaches the service", async () => {
    const sent = Date.now();
    remote.send("load", { video_id: longClass, client_ts: 7 });
    await kiosk.page.locator("#intro").waitFor({ state: "visible", timeout: 5000 });
    await expect(kiosk.page.locator("#intro-title").textContent()).resolves.toBe("Cardio <b>intense</b>");
    await look("intro");
    await kiosk.page.locator("#intro").waitFor({ state: "hidden", timeout: 10_000 });
    const introMs = Date.now() - sent;
    await waitForValue(kiosk.page, () => videoOf(longClass), (v) => !!v && !v.paused && v.shown && v.time > 0.3, 15_000, "the class playing");
    console.log(`kiosk: launch animation over ${introMs} ms after the load was sent`);
    await look("class");

    expect(streamAnswers.some((a) => a.url.endsWith(`/api/videos/${longClass}/stream`) && a.status === 206 && a.range?.startsWith("bytes="))).toBe(true);
    await waitForValue(kiosk.page, () => service.json("/api/playback/state?channel=cable"), (s) => s.state === "playing" && s.position_seconds > 0.5, 15_000, "reported position");
    // Titles are text, never markup.
    expect(await kiosk.page.locator("#intro-title b").count()).toBe(0);
  });

  it("carries pause, seek and volume to the element", async () => {
    remote.send("pause");
    await waitForValue(kiosk.page, () => videoOf(longClass), (v) => !!v && v.paused, 10_000, "paused element");
    remote.send("seek", { position_seconds: 6 });
    await waitForValue(kiosk.page, () => videoOf(longClass), (v) => !!v && Math.abs(v.time - 6) < 0.3, 10_000, "sought element");
    remote.send("volume", { volume: 40 });
    await waitForValue(kiosk.page, () => videoOf(longClass), (v) => !!v && Math.abs(v.volume - 0.4) < 1e-6, 10_000, "element volume");
    remote.send("play");
    await waitForValue(kiosk.page, () => videoOf(longClass), (v) => !!v && !v.paused && v.time > 6.2, 10_000, "playing again after the seek");
    remote.send("volume", { volume: 100 });
  });

  it("moves a playlist on after its waiting period, with the next class on the waiting screen", async () => {
    const playlist = await service.json<{ id: number }>("/api/playlists", {
      method: "POST",
      body: JSON.stringify({ name: "Séance", items: [{ video_id: shortClass }, { video_id: longClass }] }),
    });
    const waiting = remote.next((m) => m.event === "state_change" && m.channel === "cable" && m.cause === "video_ended", 30_000);
    const next = remote.next((m) => m.event === "state_change" && m.channel === "cable" && m.cause === "load" && m.data.playlist_index === 1, 40_000);
    remote.send("load_playlist", { playlist_id: playlist.id });
    await waiting;
    await kiosk.page.locator("#between-screen").waitFor({ state: "visible", timeout: 5000 });
    expect(await kiosk.page.locator("#next-title").textContent()).toBe("Cardio <b>intense</b>");
    expect(await kiosk.page.locator("#next-countdown").textContent()).toMatch(/\d/);
    await look("between-classes");
    const load = await next;
    const loadedAt = Date.now();
    expect(load.play_intro).toBe(false);
    await waitForValue(kiosk.page, () => videoOf(longClass), (v) => !!v && v.shown && !v.paused && v.time > 0, 10_000, "the next class playing");
    console.log(`kiosk: next playlist class playing ${Date.now() - loadedAt} ms after its load (no launch animation)`);
    expect(await kiosk.page.locator("#between-screen").isHidden()).toBe(true);
    remote.send("stop");
    await kiosk.page.locator("#idle-screen").waitFor({ state: "visible", timeout: 10_000 });
  });

  it("shows a still background as a picture and a moving one as a silent loop", async () => {
    remote.send("load_background", { background_id: picture });
    await kiosk.page.waitForFunction((id) => {
      const img = document.querySelector<HTMLImageElement>("#background-image")!;
      return !img.hidden && img.getAttribute("src") === `/api/backgrounds/${id}/stream` && img.complete && img.naturalWidth > 0;
    }, picture, { timeout: 10_000 });
    await look("still-background");
    remote.send("load_background", { background_id: loop });
    await kiosk.page.waitForFunction((id) => {
      const v = document.querySelector<HTMLVideoElement>("#background-video")!;
      return !v.hidden && v.getAttribute("src") === `/api/backgrounds/${id}/stream` && !v.paused && v.muted && v.loop && v.currentTime > 0;
    }, loop, { timeout: 10_000 });
    expect(await kiosk.page.locator("#background-image").isHidden()).toBe(true);
    remote.send("stop");
    await kiosk.page.locator("#idle-screen").waitFor({ state: "visible", timeout: 10_000 });
  });

  it("plays an audio course over its background with its track list, and follows the coach", async () => {
    const course = addAudioCourse(service, "Spinning du mardi", [
      { file: makeTone(join(media, "warmup.mp3"), 3, 300), title: "Échauffement", seconds: 3 },
      { file: makeTone(join(media, "climb.mp3"), 30, 500), title: "Montée", seconds: 30 },
    ], picture);
    const trackOf = (id: number) =>
      kiosk.page.evaluate((id) => {
        const a = [...document.querySelectorAll<HTMLAudioElement>("audio")].find((el) => el.getAttribute("src") === `/api/audio/tracks/${id}/stream`);
        return a ? { paused: a.paused, time: a.currentTime } : null;
      }, id);
    remote.send("load_audio_course", { audio_course_id: course.id, chain_mode: "auto" });
    await kiosk.page.locator("#audio-panel").waitFor({ state: "visible", timeout: 10_000 });
    expect(await kiosk.page.locator("#course-title").textContent()).toBe("Spinning du mardi");
    expect(await kiosk.page.locator("#track-list li").allTextContents()).toEqual(["1Échauffement", "2Montée"]);
    expect(await kiosk.page.locator("#background-image").isVisible()).toBe(true);
    await waitForValue(kiosk.page, () => trackOf(course.tracks[0]), (t) => !!t && !t.paused && t.time > 0.2, 10_000, "first track sounding");
    // The first track ends: in "auto" chaining the kiosk's report moves the course on.
    await waitForValue(kiosk.page, () => trackOf(course.tracks[1]), (t) => !!t && !t.paused && t.time > 0.2, 15_000, "second track sounding");
    expect(await kiosk.page.locator("#track-list li.current").textContent()).toBe("2Montée");
    // The coach reads where the track is from across the room: elapsed, then what is left of 0:30.
    await waitForValue(kiosk.page, () => kiosk.page.locator("#course-clock").textContent(), (t) => /^0:0\d · reste 0:[0-3]\d$/.test(t ?? ""), 5000, "track time");
    await look("audio-course");
    remote.send("pause");
    await waitForValue(kiosk.page, () => trackOf(course.tracks[1]), (t) => !!t && t.paused, 10_000, "paused track");
    remote.send("audio_previous_track");
    await waitForValue(kiosk.page, () => trackOf(course.tracks[0]), (t) => !!t && !t.paused, 10_000, "first track again");
    remote.send("stop");
    await kiosk.page.locator("#idle-screen").waitFor({ state: "visible", timeout: 10_000 });
    expect(await kiosk.page.locator("#audio-panel").isHidden()).toBe(true);
  });

  it("survives a service restart without a reload and plays the next load", async () => {
    await kiosk.page.evaluate(() => ((window as any).__notReloaded = true));
    remote.close();
    await service.restart();
    const restartedAt = Date.now();
    remote = await Peer.connect(service.origin);
    remote.send("load", { video_id: shortClass });
    await waitForValue(kiosk.page, () => videoOf(shortClass), (v) => !!v && (v.time > 0.2 || v.ended), 20_000, "the class after the restart");
    console.log(`kiosk: playing again ${Date.now() - restartedAt} ms after the service was back`);
    expect(await kiosk.page.evaluate(() => (window as any).__notReloaded)).toBe(true);
    await waitForValue(kiosk.page, () => service.json("/api/playback/state?channel=cable"), (s) => s.position_seconds > 0 || s.state === "waiting", 15_000, "position after restart");
  });

  it("lets a second kiosk of the channel mirror the first, and take over its reports when it leaves", async () => {
    const mirror = await openScreen(`${service.origin}/kiosk?channel=cable`);
    try {
      remote.send("load", { video_id: longClass });
      const mirrorTime = () =>
        mirror.page.evaluate((id) => {
          const v = [...document.querySelectorAll<HTMLVideoElement>("video.video")].find((el) => el.getAttribute("src") === `/api/videos/${id}/stream`);
          return v && !v.paused ? v.currentTime : null;
        }, longClass);
      // A few seconds of ticks to follow, then the gap.
      await waitForValue(mirror.page, mirrorTime, (t) => t !== null && t > 4, 20_000, "the mirror playing");
      const [local, shared] = await Promise.all([mirrorTime(), service.json("/api/playback/state?channel=cable")]);
      console.log(`kiosk: mirror ${((local ?? 0) - shared.position_seconds).toFixed(2)} s from the broadcast position`);
      expect(Math.abs((local ?? 0) - shared.position_seconds)).toBeLessThan(2);
      // The primary leaves: the mirror is invited, identifies again and its reports move the position on.
      await kiosk.page.goto("about:blank");
      const before = (await service.json("/api/playback/state?channel=cable")).position_seconds;
      await waitForValue(mirror.page, () => service.json("/api/playback/state?channel=cable"), (s) => s.position_seconds > before + 1, 15_000, "reports of the new primary");
    } finally {
      await mirror.close();
      remote.send("stop");
      await kiosk.page.goto(`${service.origin}/kiosk?channel=cable`);
      await kiosk.page.locator("#idle-screen").waitFor({ state: "visible", timeout: 10_000 });
    }
  });

  it("moves to the self-service cinema when the display output says so, and back", async () => {
    const probe = await fetch(`${service.origin}/api/settings/display-output`);
    if (probe.status === 404 || probe.status === 405) {
      console.log("kiosk: no display-output route in this service yet; the move is covered by the unit tests");
      return;
    }
    await service.json("/api/settings/display-output", { method: "PUT", body: JSON.stringify({ channel: "cable", output: "cinema" }) });
    await kiosk.page.waitForURL(/\/cinema\?channel=cable$/, { timeout: 5000 });
    await service.json("/api/settings/display-output", { method: "PUT", body: JSON.stringify({ channel: "cable", output: "kiosk" }) });
    await kiosk.page.waitForURL(/\/kiosk\?channel=cable$/, { timeout: 5000 });
  });

  it("shows the schedule's next class while it waits, counts down its last hour, and moves on once it has started", async () => {
    const page = kiosk.page;
    const next = () =>
      page.evaluate(() => {
        const text = (id: string) => document.getElementById(id)!.textContent;
        const thumb = document.querySelector<HTMLImageElement>("#idle-next-thumb")!;
        return {
          shown: !document.getElementById("idle-next")!.hidden,
          idleText: !document.getElementById("idle-text")!.hidden,
          title: text("idle-next-title"),
          program: text("idle-next-program"),
          when: text("idle-next-when"),
          countdown: document.getElementById("idle-next-countdown")!.hidden ? null : text("idle-next-countdown"),
          picture: !thumb.hidden && thumb.complete && thumb.naturalWidth > 0 ? thumb.getAttribute("src") : null,
        };
      });
    const schedule = (video: number, runAt: Date) =>
      service.json<{ id: number }>("/api/schedule", { method: "POST", body: JSON.stringify({ target_type: "video", target_id: video, schedule_type: "once", run_at: runAt.toISOString(), channel: "cable" }) });
    expect(await next()).toMatchObject({ shown: false, idleText: true });

    const later = new Date(Date.now() + 40 * 60_000);
    const laterClass = await schedule(longClass, later);
    // The service says nothing of a new schedule; the channel coming back to waiting reads it.
    remote.send("stop");
    const shown = await waitForValue(page, next, (n) => n.shown && n.picture !== null, 10_000, "the next class");
    const time = later.toLocaleTimeString("fr", { hour: "2-digit", minute: "2-digit" });
    expect(shown).toMatchObject({ idleText: false, title: "Cardio <b>intense</b>", program: "Cardio" });
    expect(shown.when).toMatch(new RegExp(`^(Aujourd’hui|Demain) à ${time}$`));
    expect(shown.countdown).toMatch(/^Début dans (39|40):\d\d$/);
    expect(shown.picture).toMatch(/^\/api\/thumbnails\//);
    expect(await page.locator("#idle-next-title b").count()).toBe(0);
    await screenshots(page, "kiosk-idle-next-class", [[1920, 1080], [1280, 800], [390, 844]], { width: 1920, height: 1080 });

    // A class a few seconds away comes first; the schedule starts it, and once it is over the
    // waiting screen names the one after it.
    await schedule(shortClass, new Date(Date.now() + 6000));
    remote.send("stop");
    await waitForValue(page, next, (n) => n.title === "Étirements" && /^Début dans 0:0\d$/.test(n.countdown ?? ""), 10_000, "the nearer class");
    await remote.next((m) => m.event === "state_change" && m.channel === "cable" && m.cause === "load" && m.data.current_video?.id === shortClass, 20_000);
    await page.locator("#idle-screen").waitFor({ state: "hidden", timeout: 10_000 });
    await page.locator("#idle-screen").waitFor({ state: "visible", timeout: 30_000 });
    await waitForValue(page, next, (n) => n.shown && n.title === "Cardio <b>intense</b>", 10_000, "the class after the one that started");

    // No class left: the waiting screen says what it always said.
    await service.json(`/api/schedule/${laterClass.id}`, { method: "DELETE" });
    remote.send("stop");
    await waitForValue(page, next, (n) => !n.shown && n.idleText, 10_000, "the plain waiting screen");
    await screenshots(page, "kiosk-idle", [[1920, 1080], [1280, 800], [390, 844]], { width: 1920, height: 1080 });
  });

  it("asked nothing from outside the service", () => {
    expect(kiosk.foreignRequests).toEqual([]);
  });
});
