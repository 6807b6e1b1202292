//! The calendar of one week: a column per day, the classes placed at their time (side by side
//! when they overlap), the radio windows as bands behind them; on a narrow screen the days one
//! under another, each a list of its entries with their times. Every entry is a button named in
//! full, whose full name also shows beside it on hover and focus (a narrow block cuts it); the
//! arrow keys move between entries and days. A legend says what each look of a block means.
import { el } from "../../../shared/dom";
import { type MessageKey, t } from "../../../shared/i18n";
import { dayOfWeek, longDate } from "./day_names";
import { actionButton } from "./form_fields";
import type { Occurrence } from "./schedule_api";
import { type RadioBand, type WeekEntry, type WeekLayout, MINUTES_PER_DAY, clockText, conflicts } from "./week";

export interface WeekViewEvents {
  select(o: Occurrence): void;
  addOn(day: Date): void;
}

/** The hours shown: at least 06:00–22:00, widened to whole hours around what the week holds. */
export function visibleRange(layout: WeekLayout): [number, number] {
  let from = 6 * 60;
  let to = 22 * 60;
  for (const d of layout.days)
    for (const x of [...d.entries, ...d.bands]) {
      from = Math.min(from, Math.floor(x.start / 60) * 60);
      to = Math.max(to, Math.ceil(x.end / 60) * 60);
    }
  return [from, Math.min(MINUTES_PER_DAY, to)];
}

export function occurrenceTitle(o: Occurrence): string {
  return o.title ?? t("schedule.untitled");
}

/** The entry's name: the words it shows, in their order, then its screen. */
export function occurrenceName(o: Occurrence, at: Date = new Date(o.run_at)): string {
  const flag = o.override_action ? ` ${t(`schedule.${o.override_action}`)}` : "";
  return `${clockText(at.getHours() * 60 + at.getMinutes())} ${occurrenceTitle(o)}${flag}, ${t(`schedule.channel.${o.channel}`)}`;
}

/** What the looks of a block mean, each with a sample of that look (the class names the calendar uses). */
const LEGEND: [MessageKey, string][] = [
  ["schedule.legend.cable", "entry channel-cable"],
  ["schedule.legend.network", "entry channel-network"],
  ["schedule.legend.radio", "band"],
  ["schedule.legend.cancelled", "entry channel-cable cancelled"],
];

type Place = Record<string, string>;

/**
 * Sets a block's place through the CSSOM: the pages' content policy refuses style attributes, so
 * a place written as one would leave every block at the top of its day, over the others.
 */
function placed<T extends HTMLElement>(node: T, place: Place): T {
  for (const [name, value] of Object.entries(place)) node.style.setProperty(name, value);
  return node;
}

const percent = (part: number) => `${(part * 100).toFixed(3)}%`;

export class WeekView {
  readonly root = el("div", { class: "week", role: "group" });
  readonly notes = el("ul", { class: "week-notes" });
  readonly legend = el("ul", { class: "week-legend", "aria-labelledby": "schedule-legend-title" });
  readonly legendBox = el("div", { class: "week-legend-box" },
    el("h4", { id: "schedule-legend-title", class: "visually-hidden", "data-i18n": "schedule.legend" }, t("schedule.legend")),
    this.legend);

  constructor(private readonly events: WeekViewEvents) {
    this.root.addEventListener("keydown", (e) => this.move(e));
    // A tip over the neighbours can be put away without moving (Escape), as hover texts should.
    this.root.addEventListener("keydown", (e) => {
      if (e.key === "Escape") (e.target as HTMLElement).closest(".slot")?.classList.add("tip-off");
    });
    this.root.addEventListener("focusout", (e) => (e.target as HTMLElement).closest(".slot")?.classList.remove("tip-off"));
    this.root.addEventListener("mouseout", (e) => (e.target as HTMLElement).closest(".slot")?.classList.remove("tip-off"));
    this.legend.append(...LEGEND.map(([key, look]) =>
      el("li", {}, el("span", { class: `legend-sample ${look}`, "aria-hidden": "true" }), el("span", { "data-i18n": key }, t(key)))));
  }

  render(layout: WeekLayout, selected: { scheduleId: number; runAt: string } | null): void {
    this.root.setAttribute("aria-label", t("schedule.calendar"));
    // A new read of the week must not take the keyboard's place away: the control that had the
    // focus gets it back in the new drawing (same day, same name).
    const active = document.activeElement;
    const kept = active instanceof HTMLElement && this.root.contains(active)
      ? { day: active.closest("section.day")?.getAttribute("data-day"), label: active.getAttribute("aria-label") }
      : null;
    const [from, to] = visibleRange(layout);
    // Custom properties rather than positions: the day-list layout of a phone leaves them unused.
    const place = (start: number, end: number): Place => ({ "--top": percent((start - from) / (to - from)), "--height": percent((end - start) / (to - from)) });
    const hours = el("div", { class: "week-hours", "aria-hidden": "true" });
    for (let m = from; m < to; m += 60) hours.append(placed(el("span", {}, clockText(m)), { top: percent((m - from) / (to - from)) }));
    const columns = layout.days.map((day, i) => {
      const headingId = `schedule-day-${i}`;
      const name = longDate(day.date);
      const track = placed(el("ul", { class: "day-track", "aria-labelledby": headingId }), { "--hours": String((to - from) / 60) });
      for (const band of day.bands) track.append(this.band(band, place(band.start, band.end), selected));
      for (const entry of day.entries) track.append(this.entry(entry, place(entry.start, entry.end), selected));
      if (!day.bands.length && !day.entries.length) track.append(el("li", { class: "empty-day" }, t("schedule.empty_day")));
      const today = new Date().toDateString() === day.date.toDateString();
      return el("section", { class: `day${today ? " today" : ""}`, "data-day": i },
        el("header", {},
          el("h4", { id: headingId, title: name }, el("span", { class: "day-short" }, dayOfWeek(day.date)), el("span", { class: "day-long" }, name)),
          actionButton("+", t("schedule.add_on", { day: name }), () => this.events.addOn(day.date), "add-on-day")),
        track);
    });
    this.root.replaceChildren(hours, ...columns);
    if (kept?.label) {
      const again = [...this.root.querySelectorAll<HTMLElement>(`section.day[data-day="${kept.day}"] [aria-label]`)].find((e) => e.getAttribute("aria-label") === kept.label);
      again?.focus();
    }
    const found = conflicts(layout.days.flatMap((d) => d.entries));
    this.notes.replaceChildren(...found.map(([a, b]) =>
      el("li", {}, t("schedule.conflict", { day: longDate(layout.days[a.day].date), a: occurrenceTitle(a.occurrence), b: occurrenceTitle(b.occurrence), channel: t(`schedule.channel.${a.occurrence.channel}`) }))));
  }

  private entry(entry: WeekEntry, position: Place, selected: { scheduleId: number; runAt: string } | null): HTMLLIElement {
    const o = entry.occurrence;
    const at = new Date(o.run_at);
    const button = el("button", {
      type: "button",
      class: `entry channel-${o.channel}${o.override_action ? ` ${o.override_action}` : ""}`,
      "aria-label": occurrenceName(o, at),
      "aria-pressed": selected?.scheduleId === o.schedule_id && selected.runAt === o.run_at ? "true" : "false",
      "data-schedule": o.schedule_id,
    },
      el("span", { class: "entry-time" }, clockText(entry.start)), " ",
      el("span", { class: "entry-title" }, occurrenceTitle(o)), " ",
      o.override_action ? el("span", { class: "entry-flag" }, t(`schedule.${o.override_action}`)) : null);
    button.addEventListener("click", () => this.events.select(o));
    // The name in full beside a block too narrow for it; the button's own name already says it.
    const tip = el("span", { class: "entry-tip", "aria-hidden": "true" }, occurrenceName(o, at));
    const side = entry.day >= 4 ? " tip-left" : "";
    const shared = entry.lanes > 1 ? " shared" : "";
    return placed(el("li", { class: `slot${side}${shared}` }, button, tip), { ...position, "--left": percent(entry.lane / entry.lanes), "--width": percent(1 / entry.lanes) });
  }

  private band(band: RadioBand, position: Place, selected: { scheduleId: number; runAt: string } | null): HTMLLIElement {
    const o = band.occurrence;
    const title = `${occurrenceTitle(o)}${band.allDay ? ` · ${t("schedule.all_day")}` : ""}`;
    const button = el("button", {
      type: "button",
      class: `band${o.override_action ? ` ${o.override_action}` : ""}`,
      // Begins with the words shown, so that a person who says what they see finds it.
      "aria-label": [`${title} ${clockText(band.start)}–${clockText(band.end)}`, t("schedule.radio_window"), t(`schedule.channel.${o.channel}`), o.override_action ? t(`schedule.${o.override_action}`) : ""].filter(Boolean).join(", "),
      "aria-pressed": selected?.scheduleId === o.schedule_id && selected.runAt === o.run_at ? "true" : "false",
      "data-schedule": o.schedule_id,
    },
      el("span", { class: "entry-title" }, title), " ",
      el("span", { class: "entry-time" }, `${clockText(band.start)}–${clockText(band.end)}`));
    button.addEventListener("click", () => this.events.select(o));
    return placed(el("li", { class: "band-slot" }, button), position);
  }

  /** Arrow keys: up and down within a day (on into the next or previous day where the days are
   *  listed one under another), left and right to the nearest entry of the next day. */
  private move(e: KeyboardEvent): void {
    if (!["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"].includes(e.key)) return;
    const current = e.target as HTMLElement;
    const column = current.closest<HTMLElement>("section.day");
    if (!column || current.tagName !== "BUTTON") return;
    const buttonsOf = (c: Element) => [...c.querySelectorAll<HTMLButtonElement>("button")];
    const columns = [...this.root.querySelectorAll<HTMLElement>("section.day")];
    const inColumn = buttonsOf(column);
    const index = inColumn.indexOf(current as HTMLButtonElement);
    const at = columns.indexOf(column);
    const stacked = columns.length > 1 && columns[0].offsetLeft === columns[1].offsetLeft;
    let next: HTMLButtonElement | undefined;
    if (e.key === "ArrowUp") next = inColumn[index - 1] ?? (stacked && at > 0 ? buttonsOf(columns[at - 1]).at(-1) : undefined);
    else if (e.key === "ArrowDown") next = inColumn[index + 1] ?? (stacked && at + 1 < columns.length ? buttonsOf(columns[at + 1])[0] : undefined);
    else {
      const other = columns[columns.indexOf(column) + (e.key === "ArrowLeft" ? -1 : 1)];
      if (other) {
        const candidates = buttonsOf(other);
        next = candidates[Math.min(index, candidates.length - 1)];
      }
    }
    if (next) {
      e.preventDefault();
      next.focus();
    }
  }
}
