//! The lists beside the calendar: the next sessions from now, and every schedule (inactive ones
//! too, which the calendar does not draw), each a way into its editing.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { dateTime, weekdayName } from "./day_names";
import type { Occurrence, ScheduleRecord } from "./schedule_api";
import { occurrenceTitle } from "./week_view";

export const UPCOMING_DAYS = 14;
const UPCOMING_SHOWN = 12;

export function describeSchedule(s: ScheduleRecord): string {
  const title = s.target_title ?? t("schedule.untitled");
  const channel = t(`schedule.channel.${s.channel}`);
  let when: string;
  if (s.schedule_type === "once") when = s.run_at ? dateTime(new Date(s.run_at)) : "";
  else {
    when = t("schedule.every", { days: (s.days_of_week ?? []).map((d) => weekdayName(d, "short")).join(", "), time: s.time_of_day ?? "" });
    if (s.is_24_7) when += ` · ${t("schedule.all_day")}`;
    else if (s.end_time) when += ` · ${t("schedule.window", { start: s.time_of_day ?? "", end: s.end_time })}`;
  }
  return [title, channel, when, s.active ? "" : t("schedule.inactive")].filter(Boolean).join(" · ");
}

export function renderUpcoming(list: HTMLElement, occurrences: Occurrence[], select: (o: Occurrence) => void): void {
  const rows = occurrences.slice(0, UPCOMING_SHOWN).map((o) => {
    const at = new Date(o.run_at);
    const flag = o.override_action ? ` (${t(`schedule.${o.override_action}`)})` : "";
    const b = el("button", { type: "button", class: `link${o.override_action === "cancelled" ? " cancelled" : ""}`, "aria-label": `${dateTime(at)} ${occurrenceTitle(o)}${flag}, ${t(`schedule.channel.${o.channel}`)}` },
      el("span", { class: "when" }, dateTime(at)), " ", occurrenceTitle(o), flag ? el("span", { class: "entry-flag" }, flag) : null);
    b.addEventListener("click", () => select(o));
    return el("li", {}, b);
  });
  list.replaceChildren(...(rows.length ? rows : [el("li", { class: "muted" }, t("schedule.upcoming_none"))]));
}

export function renderAllSchedules(list: HTMLElement, schedules: ScheduleRecord[], edit: (s: ScheduleRecord) => void): void {
  const rows = schedules.map((s) => {
    const b = el("button", { type: "button", class: `link${s.active ? "" : " inactive"}` }, describeSchedule(s));
    b.addEventListener("click", () => edit(s));
    return el("li", {}, b);
  });
  list.replaceChildren(...(rows.length ? rows : [el("li", { class: "muted" }, t("schedule.all_none"))]));
}
