import { describe, expect, it } from "vitest";
import { moveItem, removeItem } from "../../src/pages/admin/radio/playlist_order";
import { describeRule, ruleInput, ruleValues, splitTimes, wholeNumber } from "../../src/pages/admin/radio/rules";
import { splitTags } from "../../src/pages/admin/radio/track_editor";
import { trackUploadTarget } from "../../src/pages/admin/radio/upload_queue";

const form = { type: "every_n_tracks" as const, nTracks: "", minutes: "", times: "", enabled: true };

describe("announcement rules from their form", () => {
  it.each([
    ["3", 3], [" 12 ", 12], ["", null], ["abc", null], ["2.5", null], ["-4", -4], ["99999999999999999999", null],
  ] as const)("reads %j as %j", (text, n) => expect(wholeNumber(text)).toBe(n));

  it("sends time entries as typed, for the service to judge them", () => {
    expect(splitTimes(" 09:00, 9:30 ;24:00  12:00,")).toEqual(["09:00", "9:30", "24:00", "12:00"]);
  });

  it.each([
    ["every_n_tracks", { nTracks: "3", minutes: "10", times: "09:00" }, { n_tracks: 3, interval_minutes: null, times_of_day: null }],
    ["every_x_minutes", { nTracks: "3", minutes: "15" }, { n_tracks: null, interval_minutes: 15, times_of_day: null }],
    ["fixed_times", { times: "08:00, 18:30" }, { n_tracks: null, interval_minutes: null, times_of_day: ["08:00", "18:30"] }],
    ["fixed_times", { times: "  " }, { n_tracks: null, interval_minutes: null, times_of_day: null }],
  ] as const)("a %s rule sends only its own field", (type, values, expected) => {
    expect(ruleInput({ ...form, type, ...values })).toEqual({ rule_type: type, enabled: true, ...expected });
  });

  it("comes back into the form it was made from, and in words", () => {
    const rule = { id: 4, rule_type: "fixed_times" as const, n_tracks: null, interval_minutes: null, times_of_day: ["08:00", "18:30"], enabled: false };
    const { id: _, ...input } = rule;
    expect(ruleInput(ruleValues(rule))).toEqual(input);
    expect(describeRule(rule)).toBe("À 08:00, 18:30");
    expect(describeRule({ ...rule, rule_type: "every_n_tracks", n_tracks: 4 })).toBe("Toutes les 4 musiques");
  });
});

describe("radio library helpers", () => {
  it("sends archives to the ZIP import and other files as tracks", () => {
    expect(trackUploadTarget({ name: "Album.ZIP" })).toEqual({ route: "/api/radio/tracks/upload-zip", field: "file" });
    expect(trackUploadTarget({ name: "zip.mp3" })).toEqual({ route: "/api/radio/tracks/upload", field: "files" });
  });

  it("splits tags, dropping blanks and repeats", () => {
    expect(splitTags(" rock, , Matin ,rock,matin")).toEqual(["rock", "Matin", "matin"]);
    expect(splitTags("")).toEqual([]);
  });

  it("moves a playlist's track up or down, never out of the list", () => {
    expect(moveItem(["a", "b", "c"], 2, -1)).toEqual(["a", "c", "b"]);
    expect(moveItem(["a", "b", "c"], 0, 1)).toEqual(["b", "a", "c"]);
    expect(moveItem(["a", "b", "c"], 0, -1)).toEqual(["a", "b", "c"]);
    expect(moveItem(["a", "b", "c"], 2, 1)).toEqual(["a", "b", "c"]);
    expect(removeItem(["a", "b", "a"], 2)).toEqual(["a", "b"]);
  });
});
