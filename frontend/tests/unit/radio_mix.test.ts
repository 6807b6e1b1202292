import { describe, expect, it } from "vitest";
import type { RadioState } from "../../src/shared/protocol";
import { handOverDue, musicVolume, rampAt, startsTrack } from "../../src/pages/radio/mix";

const radio = (over: Partial<RadioState>): RadioState => ({
  state: "playing", playlist_id: 1, playlist_name: "Matin", order: [], index: 0, current_track: null, position_seconds: 0,
  duration_seconds: null, volume: 80, shuffle: false, repeat: "off", playing: true, crossfade_seconds: 4,
  current_announcement: null, tracks_since_announcement: 0, ...over,
});

describe("radio mix", () => {
  it("ducks the music only under a duck announcement", () => {
    expect(musicVolume(radio({}), 15)).toBeCloseTo(0.8);
    expect(musicVolume(radio({ state: "announcing", current_announcement: { id: 1, description: "Hydratez-vous", mode: "duck" } }), 15)).toBeCloseTo(0.12);
    expect(musicVolume(radio({ state: "announcing", current_announcement: { id: 1, description: "Fin", mode: "wait_end" } }), 15)).toBeCloseTo(0.8);
  });

  it.each([
    [176, 180, 4, true],
    [170, 180, 4, false],
    [179, 180, 0, false],
    [9, 10, 4, false],
    [5, Number.NaN, 4, false],
  ])("hands over at %s of %s with a %s s cross-fade: %s", (position, duration, crossfade, due) => {
    expect(handOverDue(position, duration, crossfade)).toBe(due);
  });

  it("ramps linearly and lands on the target", () => {
    expect(rampAt(1, 0.15, 0, 1500)).toBe(1);
    expect(rampAt(1, 0.15, 750, 1500)).toBeCloseTo(0.575);
    expect(rampAt(1, 0.15, 2000, 1500)).toBe(0.15);
    expect(rampAt(0.2, 1, 10, 0)).toBe(1);
  });

  it("restarts the track on the causes that start one", () => {
    expect(["radio_next_track", "radio_restart_track", "radio_load_playlist"].every(startsTrack)).toBe(true);
    expect(["radio_volume", "radio_seek", "radio_position_tick", "radio_play"].some(startsTrack)).toBe(false);
  });
});
