import { describe, expect, it } from "vitest";
import { formatDuration } from "../../src/pages/admin/library/rows";
import { sectionFromHash } from "../../src/pages/admin/shell/navigation";
import { formatRemaining, type ImportJob, newlyDone } from "../../src/pages/admin/uploads/import_jobs";
import { audioCourseRequests } from "../../src/pages/admin/uploads/upload_kinds";
import { phraseMatches } from "../../src/pages/admin/widgets/confirm_dialog";
import { dropIndex, moveItem } from "../../src/pages/admin/widgets/reorder";

const SECTIONS = ["library", "uploads", "schedule", "radio", "settings", "system"] as const;

describe("administration navigation", () => {
  it.each([
    ["", "library"],
    ["#settings", "settings"],
    ["#system/logs", "system"],
    ["#nothing", "library"],
    ["#%73ystem", "system"],
  ])("%s opens %s", (hash, section) => {
    expect(sectionFromHash(hash, SECTIONS)).toBe(section);
  });
});

describe("reordering", () => {
  it.each([
    [0, 2, ["b", "c", "a", "d"]],
    [3, 0, ["d", "a", "b", "c"]],
    [1, 1, ["a", "b", "c", "d"]],
    [2, 99, ["a", "b", "d", "c"]],
    [-1, 0, ["a", "b", "c", "d"]],
  ])("moves index %i to %i", (from, to, expected) => {
    expect(moveItem(["a", "b", "c", "d"], from, to)).toEqual(expected);
  });

  it.each([
    [5, 0],
    [25, 1],
    [45, 2],
    [500, 3],
  ])("a pointer at y=%i drops at index %i", (y, index) => {
    expect(dropIndex([10, 30, 50], y)).toBe(index);
  });
});

describe("confirmation phrases", () => {
  it.each([
    ["REINITIALISER", true],
    ["  réinitialiser ", true],
    ["RÉINITIALISER", true],
    ["REINITIALISE", false],
    ["", false],
  ])("%j matches: %s", (typed, ok) => {
    expect(phraseMatches(typed, "REINITIALISER")).toBe(ok);
  });
});

const job = (id: string, stage: string): ImportJob => ({
  id, kind: "video", source: "upload", filename: `${id}.mp4`, title: id, stage, stage_label: stage, error: null,
  result_id: stage === "done" ? 1 : null, created_at: 0, updated_at: 0, queue_position: null,
});

describe("import jobs", () => {
  it("reports only the jobs that became done since the last reading", () => {
    const before = new Map([["a", "normalizing"], ["b", "done"], ["c", "queued"]]);
    const now = [job("a", "done"), job("b", "done"), job("c", "error"), job("d", "done")];
    expect(newlyDone(before, now).map((j) => j.id)).toEqual(["a", "d"]);
  });

  it("reports nothing on the first reading (those jobs ended before the page opened)", () => {
    expect(newlyDone(null, [job("a", "done")])).toEqual([]);
  });

  it.each([
    [0, "0 s"],
    [12.4, "12 s"],
    [250, "4 min 10 s"],
    [3900, "1 h 05 min"],
    [-3, "0 s"],
  ])("%f seconds left reads %s", (seconds, text) => {
    expect(formatRemaining(seconds)).toBe(text);
  });

  it.each([
    [null, ""],
    [59.6, "1:00"],
    [754, "12:34"],
    [3725, "1:02:05"],
  ])("a duration of %s reads %j", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("audio course uploads", () => {
  const file = (name: string) => Object.assign(new Blob(["x"]), { name }) as File;

  it("refuses files without a course title", () => {
    expect(audioCourseRequests([file("a.mp3")], { title: "  ", program: "" })).toEqual(expect.any(String));
  });

  it("sends the tracks together and each archive on its own, under the trimmed title", () => {
    const requests = audioCourseRequests([file("1.mp3"), file("pack.ZIP"), file("2.mp3")], { title: " Spinning ", program: "" });
    expect(typeof requests).not.toBe("string");
    const list = requests as Exclude<typeof requests, string>;
    expect(list.map((r) => r.url)).toEqual(["/api/audio/upload-zip", "/api/audio/upload"]);
    expect(list[1].name).toContain("Spinning");
    const form = list[0].form();
    expect(form.get("title")).toBe("Spinning");
    expect(form.get("program")).toBeNull();
  });
});
