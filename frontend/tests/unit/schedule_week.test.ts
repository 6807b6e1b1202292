import { describe, expect, it } from "vitest";
import type { Occurrence, ScheduleRecord } from "../../src/pages/admin/schedule/schedule_api";
import { type ScheduleFormValues, blankValues, toScheduleInput, valuesOf } from "../../src/pages/admin/schedule/schedule_input";
import { DEFAULT_CLASS_MINUTES, MIN_BLOCK_MINUTES, assignLanes, conflicts, layoutWeek, occurrenceDate, weekStart } from "../../src/pages/admin/schedule/week";

const monday = new Date(2026, 11, 14); // Monday 14 December 2026, local time

function occ(id: number, at: Date, extra: Partial<Occurrence> = {}): Occurrence {
  return {
    schedule_id: id, channel: "cable", schedule_type: "recurring", run_at: at.toISOString(), target_type: "video", target_id: id,
    title: `Cours ${id}`, program: null, is_override: false, override_action: null, override_id: null, ...extra,
  };
}

function schedule(id: number, extra: Partial<ScheduleRecord> = {}): ScheduleRecord {
  return {
    id, channel: "radio", target_type: "radio_playlist", target_id: 1, target_title: "Ambiance", target_program: null, schedule_type: "recurring",
    run_at: null, days_of_week: [0], time_of_day: "10:00", active: true, override_count: 0, end_time: null, is_24_7: false, ...extra,
  };
}

const at = (day: number, h: number, m = 0) => new Date(2026, 11, 14 + day, h, m);

describe("week of the calendar", () => {
  it("starts on the Monday of any day of the week, at midnight", () => {
    for (const day of [monday, at(2, 15), at(6, 23, 59)]) expect(weekStart(day)).toEqual(monday);
    expect(weekStart(at(7, 0))).toEqual(at(7, 0));
  });

  it("places each occurrence in its day at its minute, as long as its target plays", () => {
    const layout = layoutWeek(monday, [occ(1, at(0, 9, 30)), occ(2, at(3, 18)), occ(3, at(6, 7))], new Map(), (o) => (o.schedule_id === 2 ? 60 : null));
    const placed = layout.days.flatMap((d) => d.entries.map((e) => [e.day, e.start, e.end, e.occurrence.schedule_id]));
    expect(placed).toEqual([[0, 570, 570 + DEFAULT_CLASS_MINUTES, 1], [3, 1080, 1140, 2], [6, 420, 420 + DEFAULT_CLASS_MINUTES, 3]]);
  });

  it("draws short clips at a minimum height and never past midnight", () => {
    const layout = layoutWeek(monday, [occ(1, at(1, 8)), occ(2, at(1, 23, 30))], new Map(), (o) => (o.schedule_id === 1 ? 2 : 120));
    expect(layout.days[1].entries.map((e) => e.end - e.start)).toEqual([MIN_BLOCK_MINUTES, 30]);
  });

  it("leaves out occurrences outside the week", () => {
    const layout = layoutWeek(monday, [occ(1, at(-1, 23)), occ(2, at(7, 0, 1))], new Map(), () => null);
    expect(layout.days.every((d) => !d.entries.length)).toBe(true);
  });

  it("draws radio windows as bands, round-the-clock ones to midnight, radio starts without end as entries", () => {
    const schedules = new Map([
      [1, schedule(1, { end_time: "12:00" })],
      [2, schedule(2, { is_24_7: true, time_of_day: "06:00" })],
      [3, schedule(3)],
    ]);
    const radio = { channel: "radio" as const, target_type: "radio_playlist" as const };
    const layout = layoutWeek(monday, [occ(1, at(0, 10), radio), occ(2, at(0, 6), radio), occ(3, at(0, 14), radio)], schedules, () => null);
    expect(layout.days[0].bands.map((b) => [b.occurrence.schedule_id, b.start, b.end, b.allDay])).toEqual([[2, 360, 1440, true], [1, 600, 720, false]]);
    expect(layout.days[0].entries.map((e) => e.occurrence.schedule_id)).toEqual([3]);
  });
});

describe("overlapping classes", () => {
  const lanes = (spans: [number, number][]) =>
    assignLanes(spans.map(([start, end]) => ({ start, end, lane: -1, lanes: 0 }))).map((x) => [x.start, x.lane, x.lanes]);

  it.each([
    ["apart", [[0, 10], [10, 20]], [[0, 0, 1], [10, 0, 1]]],
    ["two at once", [[0, 30], [10, 40]], [[0, 0, 2], [10, 1, 2]]],
    ["a free lane is reused", [[0, 30], [10, 20], [25, 40]], [[0, 0, 2], [10, 1, 2], [25, 1, 2]]],
    ["three at once, then alone", [[0, 60], [10, 60], [20, 60], [70, 80]], [[0, 0, 3], [10, 1, 3], [20, 2, 3], [70, 0, 1]]],
  ] as [string, [number, number][], number[][]][])("%s", (_, spans, expected) => {
    expect(lanes(spans)).toEqual(expected);
  });

  it("reports two classes at the same time on the same screen, not on different screens nor a cancelled one", () => {
    const layout = layoutWeek(monday, [
      occ(1, at(2, 9)), occ(2, at(2, 9, 30)),
      occ(3, at(2, 9, 15), { channel: "network" }),
      occ(4, at(2, 9, 10), { override_action: "cancelled", is_override: true, override_id: 1 }),
    ], new Map(), () => null);
    expect(conflicts(layout.days[2].entries).map(([a, b]) => [a.occurrence.schedule_id, b.occurrence.schedule_id])).toEqual([[1, 2]]);
  });
});

describe("occurrence dates and the schedule form", () => {
  it("reads the studio's date from a weekly occurrence, the local date from a one-time one", () => {
    expect(occurrenceDate(occ(1, monday, { run_at: "2026-12-16T00:30:00+01:00" }))).toBe("2026-12-16");
    expect(occurrenceDate(occ(1, at(4, 12), { schedule_type: "once" }))).toBe("2026-12-18");
  });

  it("turns a weekly form into the service's body, days sorted once, no window for videos", () => {
    const v = { ...blankValues(at(2, 0)), targetId: "7", days: [4, 2, 4], time: "18:30", endTime: "19:00", always: true };
    expect(toScheduleInput(v).input).toEqual({
      target_type: "video", target_id: 7, channel: "cable", schedule_type: "recurring", run_at: null,
      days_of_week: [2, 4], time_of_day: "18:30", active: true, end_time: null, is_24_7: false,
    });
  });

  it("sends radio windows on the radio, and a one-time entry as a UTC instant", () => {
    const radio = toScheduleInput({ ...blankValues(), targetType: "radio_playlist", targetId: "3", days: [0], time: "10:00", endTime: "12:00" }).input!;
    expect([radio.channel, radio.end_time, radio.is_24_7]).toEqual(["radio", "12:00", false]);
    const once = toScheduleInput({ ...blankValues(), kind: "once", targetId: "3", runAt: "2026-12-18T19:45" }).input!;
    expect(once.run_at).toBe(new Date(2026, 11, 18, 19, 45).toISOString());
    expect(valuesOf({ ...schedule(9), schedule_type: "once", run_at: once.run_at, target_type: "video", channel: "network" }).runAt).toBe("2026-12-18T19:45");
  });

  it.each([
    ["no target", { targetId: "" }, "schedule.form.no_target"],
    ["no day", { targetId: "1", days: [] }, "schedule.form.no_day"],
    ["no time", { targetId: "1", days: [1], time: "" }, "schedule.form.no_time"],
    ["no date", { targetId: "1", kind: "once", runAt: "" }, "schedule.form.no_date"],
  ] as [string, Partial<ScheduleFormValues>, string][])("stops a form with %s before sending", (_, change, problem) => {
    expect(toScheduleInput({ ...blankValues(), ...change }).problem).toBe(problem);
  });
});
