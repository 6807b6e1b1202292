import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  AUDIO_COURSE_MEMBERS,
  AUDIO_TRACK_ENTRY_MEMBERS,
  BACKGROUND_ENTRY_MEMBERS,
  CINEMA_STATE_MEMBERS,
  RADIO_ANNOUNCEMENT_MEMBERS,
  RADIO_STATE_MEMBERS,
  RADIO_TRACK_ENTRY_MEMBERS,
  VIDEO_ENTRY_MEMBERS,
} from "../../src/shared/protocol";

// What the service's writers produce for one full example of each state and entry, every optional
// member present; a test of the service checks that this file is exactly what they write today.
type Written = Record<string, Record<string, unknown>>;
const written: Written = JSON.parse(
  readFileSync(new URL("./fixtures/service_members.json", import.meta.url), "utf8"),
);

const objectAt = (value: unknown): Record<string, unknown> => {
  const item = Array.isArray(value) ? value[0] : value;
  expect(item, "an example object").toBeTypeOf("object");
  return item as Record<string, unknown>;
};

describe("the protocol mirrors the service's members", () => {
  const cinema = written.CinemaState;
  const radio = written.RadioState;
  // Member order matters: the pages compare states as written, and the lists say the service's order.
  const cases: [string, Record<string, unknown>, readonly string[]][] = [
    ["VideoEntry", written.VideoEntry, VIDEO_ENTRY_MEMBERS],
    ["BackgroundEntry", written.BackgroundEntry, BACKGROUND_ENTRY_MEMBERS],
    ["AudioTrackEntry", written.AudioTrackEntry, AUDIO_TRACK_ENTRY_MEMBERS],
    ["AudioCourse", written.AudioCourse, AUDIO_COURSE_MEMBERS],
    ["CinemaState", cinema, CINEMA_STATE_MEMBERS],
    ["CinemaState.current_video", objectAt(cinema.current_video), VIDEO_ENTRY_MEMBERS],
    ["CinemaState.playlist_items", objectAt(cinema.playlist_items), VIDEO_ENTRY_MEMBERS],
    ["CinemaState.current_background", objectAt(cinema.current_background), BACKGROUND_ENTRY_MEMBERS],
    ["CinemaState.current_audio_course", objectAt(cinema.current_audio_course), AUDIO_COURSE_MEMBERS],
    ["CinemaState.audio_tracks", objectAt(cinema.audio_tracks), AUDIO_TRACK_ENTRY_MEMBERS],
    ["RadioTrackEntry", written.RadioTrackEntry, RADIO_TRACK_ENTRY_MEMBERS],
    ["RadioAnnouncement", written.RadioAnnouncement, RADIO_ANNOUNCEMENT_MEMBERS],
    ["RadioState", radio, RADIO_STATE_MEMBERS],
    ["RadioState.order", objectAt(radio.order), RADIO_TRACK_ENTRY_MEMBERS],
    ["RadioState.current_track", objectAt(radio.current_track), RADIO_TRACK_ENTRY_MEMBERS],
    ["RadioState.current_announcement", objectAt(radio.current_announcement), RADIO_ANNOUNCEMENT_MEMBERS],
  ];

  it.each(cases)("%s", (_name, object, members) => {
    expect(Object.keys(object)).toEqual([...members]);
  });

  it("covers every object the service wrote", () => {
    expect(Object.keys(written).sort()).toEqual(cases.map(([name]) => name).filter((n) => !n.includes(".")).sort());
  });
});
