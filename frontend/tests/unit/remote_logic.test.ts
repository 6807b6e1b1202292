import { describe, expect, it } from "vitest";
import { setLanguage } from "../../src/shared/i18n";
import type { CinemaState, RadioState, RadioTrackEntry } from "../../src/shared/protocol";
import { matchesQuery } from "../../src/shared/text_search";
import { cinemaNow, cinemaTransport, radioNow, radioTransport, rejectionText, selfServiceTransport } from "../../src/pages/remote/now_playing";
import { HOLD_MS, Optimistic, cinemaGuess, radioGuess, stamper } from "../../src/pages/remote/optimistic";
import { queueWindow } from "../../src/pages/remote/radio_panel";

const noDom = { querySelectorAll: () => [] } as unknown as ParentNode;
const video = (id: number, title = `Cours ${id}`) => ({ id, title, duration_seconds: 60, program: "Cardio", thumbnail_url: `thumb_${id}.jpg` });
const track = (id: number): RadioTrackEntry => ({ id, title: `Morceau ${id}`, artist: null, album: null, duration_seconds: 100, cover_url: null });

function cinema(over: Partial<CinemaState> = {}): CinemaState {
  return {
    state: "waiting", current_video: null, position_seconds: 0, volume: 100, speed: 1, playlist_id: null, playlist_name: null,
    playlist_items: null, playlist_index: null, playlist_waiting_remaining: null, current_background: null, current_audio_course: null,
    audio_tracks: null, audio_track_index: null, audio_playing: false, audio_position_seconds: 0, audio_chain_mode: "auto",
    audio_chain_timer_seconds: 20, audio_chain_wait_remaining: null, ...over,
  };
}

function radio(over: Partial<RadioState> = {}): RadioState {
  return {
    state: "idle", playlist_id: null, playlist_name: null, order: [], index: null, current_track: null, position_seconds: 0,
    duration_seconds: null, volume: 100, shuffle: false, repeat: "off", playing: false, crossfade_seconds: 4,
    current_announcement: null, tracks_since_announcement: 0, ...over,
  };
}

const course = { id: 4, title: "Spinning", program: null, background_id: 9 };
const audioTracks = [1, 2, 3].map((n) => ({ id: n, number: n, title: `Piste ${n}`, duration_seconds: 90 }));
const inPlaylist = { playlist_id: 1, playlist_name: "Matin", playlist_items: [video(1), video(2)], playlist_index: 0 };

describe("transport of a cinema channel", () => {
  it.each([
    ["nothing loaded", cinema(), { play: null, pause: null, stop: null, next: null, previous: null, seek: null }],
    ["a single class", cinema({ state: "playing", current_video: video(1) }), { play: "play", pause: "pause", stop: "stop", next: null, previous: null, seek: "seek" }],
    ["a playlist class", cinema({ state: "paused", current_video: video(1), ...inPlaylist }), { next: "next_video", previous: "previous_video", seek: "seek" }],
    ["between two classes", cinema({ state: "playlist_waiting", current_video: video(1), ...inPlaylist, playlist_waiting_remaining: 5 }), { play: null, next: "skip_waiting", previous: "previous_video", seek: null }],
    ["coach mode", cinema({ state: "coach_mode", current_audio_course: course, audio_tracks: audioTracks, audio_track_index: 0 }), { play: "play", next: "audio_next_track", previous: "audio_previous_track", seek: null }],
    ["an empty course", cinema({ state: "coach_mode", current_audio_course: course, audio_tracks: [], audio_track_index: null }), { play: null, next: null, stop: "stop" }],
    ["a background", cinema({ state: "background", current_background: { id: 3, title: "Plage", is_image: true } }), { play: null, stop: "stop", seek: null }],
  ])("%s", (_name, state, expected) => {
    expect(cinemaTransport(state)).toMatchObject(expected);
  });

  it("drives a self-service screen only while it plays something", () => {
    expect(selfServiceTransport(null)).toMatchObject({ play: null, stop: null, seek: null });
    const report = { title: "Yoga", program: null, position_seconds: 3, duration_seconds: 60, playing: true };
    expect(selfServiceTransport(report)).toMatchObject({ play: "play", pause: "pause", stop: "stop", seek: "seek", next: null });
  });
});

describe("what the remote shows", () => {
  setLanguage("en", noDom);

  it("names the class, its place in the playlist, its thumbnail and the time left", () => {
    const now = cinemaNow(cinema({ state: "playing", current_video: video(2, "Yoga"), position_seconds: 15, ...inPlaylist, playlist_index: 1 }), () => null);
    expect(now).toMatchObject({ title: "Yoga", detail: "Matin · class 2 of 2", art: "/api/thumbnails/thumb_2.jpg", position: 15, duration: 60, playing: true });
  });

  it("names the next class during the waiting period", () => {
    const now = cinemaNow(cinema({ state: "playlist_waiting", current_video: video(1), ...inPlaylist, playlist_waiting_remaining: 4.2 }), () => null);
    expect(now).toMatchObject({ title: "Cours 2", detail: "Next class in 5 s", playing: false });
  });

  it("shows the course's track and the background's picture in coach mode", () => {
    const now = cinemaNow(
      cinema({ state: "coach_mode", current_audio_course: course, audio_tracks: audioTracks, audio_track_index: 1, audio_playing: true, audio_position_seconds: 30 }),
      (id) => (id === 9 ? "/api/thumbnails/bg.jpg" : null),
    );
    expect(now).toMatchObject({ title: "Spinning", detail: "Track 2 of 3 · Piste 2", art: "/api/thumbnails/bg.jpg", position: 30, duration: 90, playing: true });
  });

  it("shows the radio's track, its artist and album, and the announcement in progress", () => {
    const entry = { ...track(5), artist: "Cardio Club", album: "Live", cover_url: "/radio/tracks/5/cover" };
    const s = radio({ state: "announcing", playing: true, order: [entry], index: 0, current_track: entry, current_announcement: { id: 1, description: "Hydratez-vous", mode: "duck" } });
    expect(radioNow(s)).toMatchObject({ status: "Announcement: Hydratez-vous", title: "Morceau 5", detail: "Cardio Club · Live", art: "/api/radio/tracks/5/cover", playing: true });
    expect(radioTransport(radio())).toMatchObject({ play: null, stop: null, next: null });
  });

  it.each([
    ["cinema_locked", "load", "network", "Network screen is in self-service: launch refused."],
    ["coach_cable_only", "load_audio_course", "network", "Coach mode only works on the wired screen."],
    ["radio_queue_full", "radio_add_to_queue", "radio", "The radio queue is full (at most 200 added tracks): remove some before adding more."],
    ["not_authenticated", "play", "cable", "This phone is no longer paired: the command is refused. Reload the page to pair it again."],
    ["not_allowed", "delete_video", "cable", "This phone may not do that (delete_video)."],
    ["something_new", "load", "cable", "Command refused: load"],
  ])("says why %s refused a command", (reason, command, channel, text) => {
    expect(rejectionText(reason, command, channel)).toBe(text);
  });
});

describe("optimistic state", () => {
  const clock = { time: 0, now() { return this.time; } };
  const paused = cinema({ state: "paused", current_video: video(1), volume: 80 });

  it("shows a command at once, keeps it over unrelated broadcasts and drops it on its echo", () => {
    clock.time = 0;
    const o = new Optimistic<CinemaState>(clock);
    expect(o.view(null)).toBeNull();
    o.guess(10, cinemaGuess("play", {})!);
    expect(o.view(paused)!.state).toBe("playing");
    o.settle(undefined); // a position tick, before the command's broadcast: it echoes no stamp
    expect(o.view({ ...paused, position_seconds: 3 })).toMatchObject({ state: "playing", position_seconds: 3 });
    o.settle(10);
    expect(o.view({ ...paused, state: "playing" })!.state).toBe("playing");
    expect(o.view(paused)!.state).toBe("paused"); // the service paused it again (another remote): the truth shows
  });

  it("falls back to the service's state when a command was ignored", () => {
    clock.time = 0;
    const o = new Optimistic<CinemaState>(clock);
    o.guess(1, cinemaGuess("volume", { volume: 30 })!);
    expect(o.view(paused)!.volume).toBe(30);
    expect(o.nextExpiry()).toBe(HOLD_MS);
    clock.time = HOLD_MS;
    expect(o.view(paused)!.volume).toBe(80);
    expect(o.nextExpiry()).toBeNull();
  });

  it("settles older commands with a newer echo", () => {
    clock.time = 0;
    const o = new Optimistic<CinemaState>(clock);
    o.guess(1, cinemaGuess("volume", { volume: 30 })!);
    o.guess(2, cinemaGuess("volume", { volume: 40 })!);
    o.settle(2);
    expect(o.nextExpiry()).toBeNull();
  });

  it.each([
    ["pause in coach mode", cinemaGuess("pause", {}), cinema({ state: "coach_mode", audio_tracks: audioTracks, audio_track_index: 0, audio_playing: true }), { state: "coach_mode", audio_playing: false }],
    ["play of nothing", cinemaGuess("play", {}), cinema(), { state: "waiting" }],
    ["volume beyond the range", cinemaGuess("volume", { volume: 150.7 }), cinema(), { volume: 100 }],
    ["negative seek", cinemaGuess("seek", { position_seconds: -4 }), cinema({ state: "playing", current_video: video(1), position_seconds: 9 }), { position_seconds: 0 }],
    ["an unknown chain mode", cinemaGuess("audio_set_chain_mode", { mode: "fast" }), cinema(), { audio_chain_mode: "auto" }],
  ])("guesses %s as the service would do it", (_name, guess, state, expected) => {
    expect(guess!(state)).toMatchObject(expected);
  });

  it.each([
    ["pause", {}, radio({ state: "playing", playing: true, order: [track(1)], index: 0, current_track: track(1) }), { state: "paused", playing: false }],
    ["play", {}, radio(), { state: "idle", playing: false }],
    ["radio_set_repeat", { mode: "forever" }, radio(), { repeat: "off" }],
    ["radio_set_shuffle", { on: true }, radio(), { shuffle: true }],
  ])("guesses the radio's %s", (command, params, state, expected) => {
    expect(radioGuess(command, params)!(state)).toMatchObject(expected);
  });

  it("leaves commands it cannot foresee to the service", () => {
    expect(cinemaGuess("next_video", {})).toBeNull();
    expect(radioGuess("radio_next_track", {})).toBeNull();
  });

  it("stamps commands in increasing order even within one millisecond", () => {
    const stamp = stamper({ now: () => 1000 });
    expect([stamp(), stamp(), stamp()]).toEqual([1000, 1001, 1002]);
  });
});

describe("searching as people type", () => {
  it.each([
    ["", ["Yoga"], true],
    ["yoga", ["Yoga doux"], true],
    ["ETIRE", ["Étirements"], true],
    ["doux yoga", ["Yoga doux"], true],
    ["cardio", ["Gainage", "Cardio"], true],
    ["  gainage   ", ["Gainage", null], true],
    ["yoga cardio", ["Yoga", "Zen"], false],
    ["<b>", ["Cardio <b>fort</b>"], true],
  ])("%j in %j: %s", (query, fields, expected) => {
    expect(matchesQuery(query, ...fields)).toBe(expected);
  });
});

describe("radio queue", () => {
  it("shows the current track and what follows it, up to the limit", () => {
    const order = [1, 2, 3, 4, 5].map(track);
    const shown = queueWindow(radio({ order, index: 1, current_track: order[1] }), 2);
    expect(shown.map((e) => [e.index, e.entry.id, e.current])).toEqual([[1, 2, true], [2, 3, false], [3, 4, false]]);
    expect(queueWindow(radio({ order, index: null }), 1).map((e) => e.current)).toEqual([false, false]);
    expect(queueWindow(radio())).toEqual([]);
  });
});
