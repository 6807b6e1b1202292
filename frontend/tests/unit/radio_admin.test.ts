import { describe, expect, it } from "vitest";
import { describeRule, ruleInput, ruleValues, splitTimes, wholeNumber } from "../../src/pages/admin/radio/rules";
import { splitTags } from "../../src/pages/admin/radio/track_editor";
import { jobText, trackUploadTarget, uploadRequests } from "../../src/pages/admin/radio/radio_imports";
import type { ImportJob } from "../../src/pages/admin/uploads/import_jobs";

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
    expect(trackUploadTarget({ name: "Album.ZIP" })).toEqual({ url: "/api/radio/tracks/upload-zip", field: "file" });
    expect(trackUploadTarget({ name: "zip.mp3" })).toEqual({ url: "/api/radio/tracks/upload", field: "files" });
  });

  it("sends each file on its own, under the field its route reads", () => {
    // Node 18, Debian 12's, has no global File: a Blob with a name is all the helper reads.
    const file = (body: string, name: string) => Object.assign(new Blob([body]), { name }) as File;
    const files = [file("a", "un.mp3"), file("b", "deux.zip")];
    const requests = uploadRequests(files, trackUploadTarget);
    expect(requests.map((r) => [r.name, r.url, [...r.form().keys()]])).toEqual([
      ["un.mp3", "/api/radio/tracks/upload", ["files"]],
      ["deux.zip", "/api/radio/tracks/upload-zip", ["file"]],
    ]);
  });

  it("says a job's stage, its end or its failure in words", () => {
    const job = { id: "j", kind: "radio", filename: "a.zip", title: "a.zip", stage: "extracting", stage_label: "Extraction de l'archive", error: null } as ImportJob;
    expect(jobText(job)).toBe("a.zip : Extraction de l'archive");
    expect(jobText({ ...job, stage: "done" })).toBe("a.zip : importé");
    expect(jobText({ ...job, stage: "error", error: "Archive ZIP invalide" })).toBe("a.zip : Archive ZIP invalide");
  });

  it("splits tags, dropping blanks and repeats", () => {
    expect(splitTags(" rock, , Matin ,rock,matin")).toEqual(["rock", "Matin", "matin"]);
    expect(splitTags("")).toEqual([]);
  });
});
