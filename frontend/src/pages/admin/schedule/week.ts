//! The week as the calendar draws it: which day and minutes each occurrence takes, side by side
//! when classes overlap, and the radio windows as bands behind them. Plain data, no DOM.
import type { Occurrence, ScheduleRecord } from "./schedule_api";

export const MINUTES_PER_DAY = 24 * 60;
/** Length drawn for a class whose duration is unknown (a deleted video, an empty playlist). */
export const DEFAULT_CLASS_MINUTES = 45;
/** The shortest block drawn, so that a short clip is still a target for a finger. */
export const MIN_BLOCK_MINUTES = 20;

export interface WeekEntry {
  occurrence: Occurrence;
  /** 0 = Monday of the week shown. */
  day: number;
  start: number;
  end: number;
  /** Its column among the entries it overlaps, and how many columns that group needs. */
  lane: number;
  lanes: number;
}

export interface RadioBand {
  occurrence: Occurrence;
  day: number;
  start: number;
  end: number;
  allDay: boolean;
}

export interface WeekLayout {
  days: { date: Date; entries: WeekEntry[]; bands: RadioBand[] }[];
}

/** Monday 00:00 (local time) of the week that holds `date`. */
export function weekStart(date: Date): Date {
  const d = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  return d;
}

export function addDays(date: Date, days: number): Date {
  const d = new Date(date);
  d.setDate(d.getDate() + days);
  return d;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "YYYY-MM-DD" of a local date. */
export function dateKey(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function clockText(minutes: number): string {
  const m = Math.max(0, Math.min(MINUTES_PER_DAY, Math.round(minutes)));
  return `${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
}

export function minutesOf(hhmm: string | null): number | null {
  const m = /^(\d{2}):(\d{2})$/.exec(hhmm ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

/**
 * The day the service counts an occurrence in. Weekly occurrences carry the studio's own offset,
 * so their date is written in them; a one-time one is in UTC and read in the local time.
 */
export function occurrenceDate(o: Occurrence): string {
  if (o.schedule_type === "recurring" && /^\d{4}-\d{2}-\d{2}T/.test(o.run_at) && !/(Z|[+-]00:00)$/.test(o.run_at)) return o.run_at.slice(0, 10);
  return dateKey(new Date(o.run_at));
}

/** Gives overlapping entries side-by-side columns: the first free one, shared per group. */
export function assignLanes<T extends { start: number; end: number; lane: number; lanes: number }>(items: T[]): T[] {
  const sorted = [...items].sort((a, b) => a.start - b.start || a.end - b.end);
  let group: T[] = [];
  let groupEnd = -Infinity;
  const close = () => {
    const lanes = Math.max(1, ...group.map((g) => g.lane + 1));
    for (const g of group) g.lanes = lanes;
    group = [];
  };
  for (const item of sorted) {
    if (item.start >= groupEnd) {
      close();
      groupEnd = -Infinity;
    }
    const taken = new Set(group.filter((g) => g.end > item.start).map((g) => g.lane));
    let lane = 0;
    while (taken.has(lane)) lane++;
    item.lane = lane;
    group.push(item);
    groupEnd = Math.max(groupEnd, item.end);
  }
  close();
  return sorted;
}

/** Pairs of classes that would play at the same time on the same screen (cancelled ones aside). */
export function conflicts(entries: WeekEntry[]): [WeekEntry, WeekEntry][] {
  const live = entries.filter((e) => e.occurrence.override_action !== "cancelled" && e.occurrence.channel !== "radio");
  const found: [WeekEntry, WeekEntry][] = [];
  for (let i = 0; i < live.length; i++)
    for (let j = i + 1; j < live.length; j++) {
      const a = live[i];
      const b = live[j];
      if (a.day === b.day && a.occurrence.channel === b.occurrence.channel && a.start < b.end && b.start < a.end) found.push([a, b]);
    }
  return found;
}

/**
 * Lays out one week from its occurrences. `minutesOfTarget` gives how long a target plays when
 * known; radio playlists with an end time or round the clock are windows, drawn as bands.
 */
export function layoutWeek(
  monday: Date,
  occurrences: Occurrence[],
  schedules: Map<number, ScheduleRecord>,
  minutesOfTarget: (o: Occurrence) => number | null,
): WeekLayout {
  const days = Array.from({ length: 7 }, (_, i) => ({ date: addDays(monday, i), entries: [] as WeekEntry[], bands: [] as RadioBand[] }));
  for (const occurrence of occurrences) {
    const at = new Date(occurrence.run_at);
    if (Number.isNaN(at.getTime())) continue;
    const day = Math.round((new Date(at.getFullYear(), at.getMonth(), at.getDate()).getTime() - monday.getTime()) / 86_400_000);
    if (day < 0 || day > 6) continue;
    const start = at.getHours() * 60 + at.getMinutes();
    const schedule = schedules.get(occurrence.schedule_id);
    const isWindow = occurrence.channel === "radio" && !!schedule && (schedule.is_24_7 || !!schedule.end_time);
    if (isWindow && schedule) {
      const endOfWindow = schedule.is_24_7 ? MINUTES_PER_DAY : minutesOf(schedule.end_time) ?? MINUTES_PER_DAY;
      days[day].bands.push({ occurrence, day, start, end: Math.max(start + MIN_BLOCK_MINUTES, endOfWindow), allDay: schedule.is_24_7 });
      continue;
    }
    const length = Math.max(MIN_BLOCK_MINUTES, minutesOfTarget(occurrence) ?? DEFAULT_CLASS_MINUTES);
    days[day].entries.push({ occurrence, day, start, end: Math.min(MINUTES_PER_DAY, start + length), lane: 0, lanes: 1 });
  }
  for (const d of days) {
    d.entries = assignLanes(d.entries);
    d.bands.sort((a, b) => a.start - b.start);
  }
  return { days };
}
