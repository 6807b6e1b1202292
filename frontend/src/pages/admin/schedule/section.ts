//! The week's schedule: the calendar of recurring and one-time entries with the radio windows,
//! the form that creates and edits them in place, single days cancelled or replaced, the next
//! sessions and the classes to resume.
import "./schedule.css";
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { type MessageKey, t } from "../../../shared/i18n";
import type { AdminContext, AdminSection } from "../section";
import { onLanguageChange } from "../shell/language";
import { shortDate } from "./day_names";
import { confirmFirst, textButton } from "./form_fields";
import { InterruptedPanel } from "./interrupted_panel";
import { OccurrenceCard } from "./occurrence_card";
import { type Occurrence, type ScheduleRecord, scheduleApi } from "./schedule_api";
import { ScheduleForm } from "./schedule_form";
import { blankValues, valuesOf } from "./schedule_input";
import { UPCOMING_DAYS, renderAllSchedules, renderUpcoming } from "./schedule_lists";
import { ScheduleTargets } from "./schedule_targets";
import { addDays, layoutWeek, weekStart } from "./week";
import { WeekView } from "./week_view";

class ScheduleSection {
  private monday = weekStart(new Date());
  private schedules: ScheduleRecord[] = [];
  private occurrences: Occurrence[] = [];
  private readonly targets = new ScheduleTargets();
  private readonly weekLabel = el("p", { class: "week-label", "aria-live": "polite" });
  private readonly upcoming = el("ul", { class: "upcoming" });
  private readonly all = el("ul", { class: "all-schedules" });
  private readonly view: WeekView;
  private readonly form: ScheduleForm;
  private readonly card: OccurrenceCard;
  private readonly interrupted: InterruptedPanel;

  constructor(panel: HTMLElement, private readonly context: AdminContext) {
    this.view = new WeekView({ select: (o) => this.select(o), addOn: (day) => this.openForm(blankValues(day), null) });
    this.form = new ScheduleForm(this.targets, {
      saved: () => void this.refresh("schedule.saved"),
      deleteRequested: (id) => void this.remove(id),
      closed: () => undefined,
    });
    this.card = new OccurrenceCard(this.targets, {
      changed: (text) => void this.refresh(null, text),
      edit: (id) => this.edit(id),
    });
    this.interrupted = new InterruptedPanel((text, kind) => context.notify(text, kind));
    const listPart = (key: MessageKey, id: string, list: HTMLElement) => {
      list.setAttribute("aria-labelledby", id);
      return el("section", {}, el("h3", { id, "data-i18n": key }, t(key)), list);
    };
    panel.replaceChildren(el("div", { class: "planning schedule-section" },
      el("h2", { "data-i18n": "schedule.title" }, t("schedule.title")),
      el("div", { class: "toolbar" },
        textButton("schedule.previous_week", () => this.goTo(addDays(this.monday, -7))),
        textButton("schedule.this_week", () => this.goTo(weekStart(new Date()))),
        textButton("schedule.next_week", () => this.goTo(addDays(this.monday, 7))),
        this.weekLabel,
        textButton("schedule.new", () => this.openForm(blankValues(), null), "primary")),
      el("div", { class: "schedule-main" },
        el("div", { class: "calendar" }, this.view.legendBox, this.view.root, this.view.notes),
        el("div", { class: "schedule-side" }, this.form.root, this.card.root)),
      el("div", { class: "schedule-lists" },
        listPart("schedule.upcoming", "schedule-upcoming", this.upcoming),
        listPart("schedule.interrupted", "schedule-interrupted", this.interrupted.list),
        listPart("schedule.all", "schedule-all", this.all))));
    // Day names, dates and the lists' words are built from data: they are drawn again in the new language.
    onLanguageChange(() => void this.refresh());
    void this.refresh();
  }

  async refresh(done: MessageKey | null = null, text = ""): Promise<void> {
    try {
      const now = new Date();
      const [schedules, week, upcoming] = await Promise.all([
        scheduleApi.list(),
        scheduleApi.occurrences(this.monday, new Date(addDays(this.monday, 7).getTime() - 1000)),
        scheduleApi.occurrences(now, addDays(now, UPCOMING_DAYS)),
        this.targets.reload(),
      ]);
      this.schedules = schedules;
      this.occurrences = week;
      renderUpcoming(this.upcoming, upcoming, (o) => this.select(o));
      renderAllSchedules(this.all, schedules, (s) => this.openForm(valuesOf(s), s.id));
      this.draw();
      const shown = this.card.shown;
      if (shown) this.card.show(this.occurrences.find((o) => o.schedule_id === shown.schedule_id && o.run_at === shown.run_at) ?? null);
      if (done || text) this.context.notify(text || t(done!), "status");
    } catch (error) {
      this.context.notify(messageOf(error), "alert");
    }
    await this.interrupted.reload();
  }

  private draw(): void {
    this.weekLabel.textContent = t("schedule.week_of", { date: shortDate(this.monday) });
    const byId = new Map(this.schedules.map((s) => [s.id, s]));
    const shown = this.card.shown;
    this.view.render(layoutWeek(this.monday, this.occurrences, byId, (o) => this.targets.minutes(o)), shown ? { scheduleId: shown.schedule_id, runAt: shown.run_at } : null);
  }

  private goTo(monday: Date): void {
    this.monday = monday;
    this.card.show(null);
    void this.refresh();
  }

  private select(o: Occurrence): void {
    this.form.close();
    const day = weekStart(new Date(o.run_at));
    if (day.getTime() !== this.monday.getTime()) {
      this.monday = day;
      this.card.show(o);
      void this.refresh();
      return;
    }
    this.card.show(o);
    this.draw();
  }

  private openForm(values: ReturnType<typeof blankValues>, id: number | null): void {
    this.card.show(null);
    this.form.open(values, id);
  }

  private edit(id: number): void {
    const s = this.schedules.find((x) => x.id === id);
    if (s) this.openForm(valuesOf(s), id);
  }

  private async remove(id: number): Promise<void> {
    const s = this.schedules.find((x) => x.id === id);
    if (!(await confirmFirst(t("schedule.confirm_delete", { title: s?.target_title ?? t("schedule.untitled") })))) return;
    try {
      await scheduleApi.remove(id);
      this.form.close();
      await this.refresh("schedule.deleted");
    } catch (error) {
      this.context.notify(messageOf(error), "alert");
    }
  }

  shown(): void {
    void this.refresh();
  }
}

let instance: ScheduleSection | null = null;

export const scheduleSection: AdminSection = {
  id: "schedule",
  label: "schedule.nav",
  mount(panel, context) {
    instance = new ScheduleSection(panel, context);
  },
  shown() {
    instance?.shown();
  },
};
