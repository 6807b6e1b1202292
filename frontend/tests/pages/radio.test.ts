// The radio player against the real service: plays a playlist, moves on at the end of a track,
// ducks the music under an announcement and brings it back after.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { makeTone } from "./support/media";
import { Peer } from "./support/peer";
import { addAnnouncement, addRadioPlaylist, addRadioTrack } from "./support/library_rows";
import { PageService } from "./support/service";

const service = new PageService();
let radio: Screen;
let remote: Peer;
let first: number;
let second: number;
let announcement: number;
let playlist: number;
/** A picture of the screen for a person to look at, when ZORVEL_SCREENSHOTS names a folder. */
const look = (name: string) => screenshots(radio.page, `radio-${name}`, [[1920, 1080]], { width: 1920, height: 1080 });

/** Each <audio> of the page: what it plays, whether it sounds, at which volume. */
const elements = () =>
  radio.page.evaluate(() =>
    [...document.querySelectorAll<HTMLAudioElement>("audio")].map((a) => ({ id: a.id, src: a.getAttribute("src"), paused: a.paused, volume: a.volume, time: a.currentTime })),
  );
const sounding = async (path: string) => (await elements()).find((e) => e.src === path && !e.paused) ?? null;

beforeAll(async () => {
  const media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
  await service.start();
  first = addRadioTrack(service, makeTone(join(media, "first.mp3"), 5, 440), { title: "Lever de soleil", artist: "Les Matinaux", album: "Aube", seconds: 5 });
  second = addRadioTrack(service, makeTone(join(media, "second.mp3"), 24, 550), { title: "Plein <em>effort</em>", artist: "Cardio Club", seconds: 24 });
  announcement = addAnnouncement(service, makeTone(join(media, "drink.mp3"), 4, 880), "Pensez à vous hydrater", 4);
  playlist = addRadioPlaylist(service, "Matin", [first, second]);
  remote = await Peer.connect(service.origin);
  radio = await openScreen(`${service.origin}/radio`);
});

afterAll(async () => {
  remote?.close();
  await radio?.close();
  await service.dispose();
});

describe("radio player", () => {
  it("plays a playlist and reports its position", async () => {
    remote.send("load_radio_playlist", { channel: "radio", playlist_id: playlist, shuffle: false });
    await waitForValue(radio.page, () => sounding(`/api/radio/tracks/${first}/stream`), (e) => !!e && e.time > 0.2, 15_000, "first track sounding");
    expect(await radio.page.locator("#track-title").textContent()).toBe("Lever de soleil");
    expect(await radio.page.locator("#track-artist").textContent()).toBe("Les Matinaux");
    await look("playing");
  });

  it("moves on at the end of the track", async () => {
    const next = await remote.next((m) => m.event === "state_change" && m.channel === "radio" && m.cause === "radio_next_track", 15_000, true);
    expect(next.data.current_track.id).toBe(second);
    await waitForValue(radio.page, () => sounding(`/api/radio/tracks/${second}/stream`), (e) => !!e && e.time > 0.2, 15_000, "second track sounding");
    expect(await radio.page.locator("#track-title").textContent()).toBe("Plein <em>effort</em>");
    // The bar starts again with the track: its width says what its time text says.
    const bar = await radio.page.evaluate(() => {
      const fill = document.getElementById("progress-fill")!.getBoundingClientRect().width;
      const whole = document.getElementById("progress")!.getBoundingClientRect().width;
      const [elapsed, total] = document.getElementById("track-time")!.textContent!.split(" / ").map((t) => {
        const [m, sec] = t.split(":").map(Number);
        return m * 60 + sec;
      });
      return { shown: fill / whole, said: elapsed / total };
    });
    expect(Math.abs(bar.shown - bar.said)).toBeLessThan(0.1);
    await waitForValue(radio.page, () => service.json("/api/radio/state").catch(() => null), (s) => !s || s.position_seconds > 0, 10_000, "radio position");
  });

  it("ducks the music under an announcement and restores it after", async () => {
    const music = `/api/radio/tracks/${second}/stream`;
    const ended = remote.next((m) => m.event === "state_change" && m.channel === "radio" && m.cause === "radio_announcement_ended", 20_000);
    remote.send("radio_play_announcement", { channel: "radio", announcement_id: announcement });
    await waitForValue(radio.page, () => sounding(`/api/radio/announcements/${announcement}/stream`), (e) => !!e, 10_000, "announcement sounding");
    // 15 % of the state volume (100) once the 1.5 s fade is over, the music still playing.
    await waitForValue(radio.page, () => sounding(music), (e) => !!e && Math.abs(e.volume - 0.15) < 1e-3, 10_000, "ducked music");
    expect(await radio.page.locator("#announcement-banner").textContent()).toContain("Pensez à vous hydrater");
    await look("announcement");
    await ended;
    await waitForValue(radio.page, () => sounding(music), (e) => !!e && Math.abs(e.volume - 1) < 1e-3, 10_000, "music back to full volume");
  });

  it("asked nothing from outside the service", () => {
    expect(radio.foreignRequests).toEqual([]);
  });
});
