import { describe, expect, it } from "vitest";
import { DEFAULT_APPEARANCE, logoUrl, mergeAppearance } from "../../src/shared/appearance";
import { screenMove } from "../../src/shared/display_output";
import { OnceLatch, driftCorrection } from "../../src/shared/followed_media";
import { detailOf } from "../../src/shared/http";
import { elementVolume } from "../../src/shared/media_urls";
import { type CinemaState, cinemaChannelFrom } from "../../src/shared/protocol";
import { persistentClientId } from "../../src/shared/client_id";
import { findClasses, groupByProgram, reportOf, thumbnailName } from "../../src/pages/cinema/catalogue";
import { nextAudioTrack, nextPlaylistVideo, playsIntro, sceneOf } from "../../src/pages/kiosk/scene";

const video = (id: number, title = `Cours ${id}`) => ({ id, title, duration_seconds: 60, program: null, thumbnail_url: null });

function cinemaState(over: Partial<CinemaState>): CinemaState {
  return {
    state: "waiting", current_video: null, position_seconds: 0, volume: 100, speed: 1, playlist_id: null, playlist_name: null,
    playlist_items: null, playlist_index: null, playlist_waiting_remaining: null, current_background: null, current_audio_course: null,
    audio_tracks: null, audio_track_index: null, audio_playing: false, audio_position_seconds: 0, audio_chain_mode: "auto",
    audio_chain_timer_seconds: 20, audio_chain_wait_remaining: null, ...over,
  };
}

describe("kiosk scene", () => {
  it.each([
    ["waiting", cinemaState({}), "idle"],
    ["offline", cinemaState({ state: "offline" }), "idle"],
    ["playing", cinemaState({ state: "playing", current_video: video(1) }), "video"],
    ["paused", cinemaState({ state: "paused", current_video: video(1) }), "video"],
    ["playing without a video", cinemaState({ state: "playing" }), "idle"],
    ["between two classes", cinemaState({ state: "playlist_waiting", current_video: video(1), playlist_items: [video(1), video(2)], playlist_index: 0, playlist_waiting_remaining: 4 }), "between"],
    ["background", cinemaState({ state: "background", current_background: { id: 3, title: "Plage", is_image: true } }), "background"],
    ["coach mode", cinemaState({ state: "coach_mode", current_audio_course: { id: 1, title: "Spinning", program: null, background_id: null }, audio_tracks: [], audio_track_index: null }), "audio"],
  ])("%s", (_name, state, kind) => {
    expect(sceneOf(state).kind).toBe(kind);
  });

  it("names the next class during the waiting period and preloads it while the current plays", () => {
    const s = cinemaState({ state: "playlist_waiting", current_video: video(1), playlist_items: [video(1), video(2, "Yoga")], playlist_index: 0, playlist_waiting_remaining: 3 });
    expect(sceneOf(s)).toMatchObject({ kind: "between", next: { id: 2, title: "Yoga" }, remaining: 3 });
    expect(nextPlaylistVideo({ ...s, playlist_index: 1 })).toBeNull();
    const track = (id: number) => ({ id, number: id, title: `Piste ${id}`, duration_seconds: 30 });
    expect(nextAudioTrack(cinemaState({ audio_tracks: [track(1), track(2)], audio_track_index: 0 }))?.id).toBe(2);
    expect(nextAudioTrack(cinemaState({ audio_tracks: [track(1), track(2)], audio_track_index: 1 }))).toBeNull();
  });

  it.each([
    ["load", true, true, true],
    ["load", true, false, false],
    ["load", false, true, false],
    ["load", undefined, true, false],
    ["sync", true, true, false],
  ])("intro for cause %s, play_intro %s, setting %s: %s", (cause, playIntro, enabled, expected) => {
    expect(playsIntro(cause, playIntro, enabled)).toBe(expected);
  });
});

describe("mirror drift", () => {
  it.each([
    [10, 10.03, 1, null, 1],
    [10, 10.2, 1, null, 1.1],
    [10, 10.6, 1, null, 1.15],
    [10, 9.6, 1, null, 0.85],
    [10, 10.1, 1.5, null, 1.5 * 1.05],
    [10, 11.5, 1, 11.5, 1],
    [10, 8.5, 1, 8.5, 1],
  ])("local %s, broadcast %s, speed %s", (local, target, speed, seekTo, rate) => {
    const r = driftCorrection(local, target, speed);
    expect(r.seekTo).toBe(seekTo);
    expect(r.rate).toBeCloseTo(rate, 5);
  });

  it("lets one end report through per key", () => {
    const latch = new OnceLatch();
    expect([latch.take("7@1"), latch.take("7@1"), latch.take("7@2")]).toEqual([true, false, true]);
  });
});

describe("screen address and channel", () => {
  it.each([
    ["kiosk", "cable", "cinema", "/cinema?channel=cable"],
    ["kiosk", "network", "cinema", "/cinema?channel=network"],
    ["kiosk", "cable", "kiosk", null],
    ["cinema", "network", "kiosk", "/kiosk?channel=network"],
    ["cinema", "cable", "cinema", null],
    ["cinema", "cable", "something", "/kiosk?channel=cable"],
  ] as const)("%s on %s with output %s", (page, channel, output, expected) => {
    expect(screenMove(page, channel, output)).toBe(expected);
  });

  it.each([[null, "cable"], ["", "cable"], ["radio", "cable"], ["NETWORK", "cable"], ["network", "network"], ["cable", "cable"]])(
    "channel %s means %s",
    (value, expected) => expect(cinemaChannelFrom(value)).toBe(expected),
  );
});

describe("volumes", () => {
  it.each([
    [100, 100, 1],
    [40, 100, 0.4],
    [80, 15, 0.12],
    [150, 100, 1],
    [-5, 100, 0],
    [50, 0, 0],
  ])("state volume %s with duck level %s", (volume, duck, expected) => {
    expect(elementVolume(volume, duck)).toBeCloseTo(expected, 6);
  });
});

describe("appearance", () => {
  it("follows settings_change members and ignores what it does not know", () => {
    const a = mergeAppearance(DEFAULT_APPEARANCE, { event: "settings_change", theme: "menthe", language: "en", intro_animation_enabled: false });
    expect(a).toMatchObject({ theme: "menthe", language: "en", intro_animation_enabled: false, active_logo: "default" });
    const b = mergeAppearance(a, { theme: "neon", language: "de" });
    expect(b).toMatchObject({ theme: "korvane-sombre", language: "fr" });
    const c = mergeAppearance(a, { radio_announcement_duck_level: 30, radio_announcement_fade_ms: -1 });
    expect(c).toMatchObject({ theme: "menthe", radio_announcement_duck_level: 30, radio_announcement_fade_ms: 1500 });
  });

  it("shows the custom logo only when one exists, with a fresh address after each change", () => {
    expect(logoUrl({ ...DEFAULT_APPEARANCE, active_logo: "custom", has_custom_logo: false }, 1)).toBe("/brand/logo.svg");
    expect(logoUrl({ ...DEFAULT_APPEARANCE, active_logo: "custom", has_custom_logo: true }, 2)).toBe("/api/branding/logo.png?v=2");
  });
});

describe("cinema catalogue", () => {
  const v = (id: number, title: string, program: string | null) => ({ id, title, program, duration_seconds: 600, thumbnail_path: null });

  it("groups titles under their program, sorted, with classes without a program last", () => {
    const groups = groupByProgram([v(1, "Zumba 2", "Zumba"), v(2, "Sans programme", null), v(3, "Abdos", "Body"), v(4, "Zumba 10", "Zumba"), v(5, "Blanc", "  ")]);
    expect(groups.map((g) => g.program)).toEqual(["Body", "Zumba", null]);
    expect(groups[1].videos.map((x) => x.title)).toEqual(["Zumba 2", "Zumba 10"]);
    expect(groups[2].videos.map((x) => x.id)).toEqual([5, 2]);
  });

  it("sorts accented initials where French puts them, programs as titles", () => {
    const groups = groupByProgram([v(1, "Yoga", "Équilibre"), v(2, "Étirements", "Équilibre"), v(3, "abdos", "Équilibre"), v(4, "Zen", "Yin")]);
    expect(groups.map((g) => g.program)).toEqual(["Équilibre", "Yin"]);
    expect(groups[0].videos.map((x) => x.title)).toEqual(["abdos", "Étirements", "Yoga"]);
  });

  it("finds classes by every word typed, in the title or the program, whatever the accents and case", () => {
    const all = [v(1, "Étirements du dos", "Doux"), v(2, "Yoga doux", "Zen"), v(3, "Cardio", "Renfo")];
    const ids = (q: string) => findClasses(all, q).map((x) => x.id);
    expect(ids("")).toEqual([1, 2, 3]);
    expect(ids("  ")).toEqual([1, 2, 3]);
    expect(ids("ETIREMENT")).toEqual([1]);
    expect(ids("doux")).toEqual([1, 2]);
    expect(ids("yoga zen")).toEqual([2]);
    expect(ids("yoga renfo")).toEqual([]);
  });

  it("reports what plays with numbers, never NaN", () => {
    expect(reportOf(v(1, "Yoga", "Zen"), 12.5, Number.NaN, true)).toEqual({ title: "Yoga", program: "Zen", position_seconds: 12.5, duration_seconds: 600, playing: true });
    expect(thumbnailName("/data/thumbnails/thumb_ab.jpg")).toBe("thumb_ab.jpg");
    expect(thumbnailName(null)).toBeNull();
  });
});

describe("HTTP errors", () => {
  it("shows the service's detail as it stands, and a status otherwise", () => {
    expect(detailOf(404, { detail: "Vidéo non trouvée" })).toBe("Vidéo non trouvée");
    expect(detailOf(422, { detail: [{ msg: "video_id doit être un entier" }] })).toBe("video_id doit être un entier");
    expect(detailOf(502, null)).toMatch(/502/);
  });
});

describe("client identifier", () => {
  it("is kept across reloads and survives a refusing storage", () => {
    const data = new Map<string, string>();
    const store = { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
    const first = persistentClientId(store, "k");
    expect(persistentClientId(store, "k")).toBe(first);
    const refusing = { getItem: () => { throw new Error("denied"); }, setItem: () => undefined };
    expect(persistentClientId(refusing, "k")).toMatch(/.+/);
  });
});
