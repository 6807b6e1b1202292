//! One chosen session of the calendar and what can be done to it: cancel or replace that day
//! only, restore it, or edit the whole schedule.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { dateTime, longDate } from "./day_names";
import { errorLine, field, fillSelect, textButton } from "./form_fields";
import { type Occurrence, type OverrideInput, type TargetType, scheduleApi } from "./schedule_api";
import type { ScheduleTargets } from "./schedule_targets";
import { occurrenceDate } from "./week";
import { occurrenceTitle } from "./week_view";

export interface OccurrenceCardEvents {
  changed(text: string): void;
  edit(scheduleId: number): void;
}

const REPLACEMENTS: TargetType[] = ["video", "playlist", "radio_playlist"];

export class OccurrenceCard {
  readonly root = el("section", { class: "occurrence-card", "aria-labelledby": "occurrence-heading" });
  private current: Occurrence | null = null;
  private readonly replaceType = el("select", { name: "replacement_target_type" });
  private readonly replaceTarget = el("select", { name: "replacement_target_id" });
  private readonly error = errorLine();

  constructor(private readonly targets: ScheduleTargets, private readonly events: OccurrenceCardEvents) {
    this.root.hidden = true;
    this.replaceType.addEventListener("change", () => fillSelect(this.replaceTarget, this.targets.choices(this.replaceType.value as TargetType)));
  }

  get shown(): Occurrence | null {
    return this.current;
  }

  show(o: Occurrence | null): void {
    this.current = o;
    this.root.hidden = !o;
    if (!o) return;
    const at = new Date(o.run_at);
    const status = o.override_action === "cancelled" ? "schedule.status.cancelled" : o.override_action === "replaced" ? "schedule.status.replaced" : "schedule.status.normal";
    const weekly = o.schedule_type === "recurring";
    const heading = el("h3", { id: "occurrence-heading", tabindex: "-1" }, occurrenceTitle(o));
    fillSelect(this.replaceType, REPLACEMENTS.map((type) => ({ value: type, label: t(`schedule.target.${type}`) })), o.target_type);
    fillSelect(this.replaceTarget, this.targets.choices(this.replaceType.value as TargetType));
    this.error.textContent = "";
    const replaceForm = el("form", { class: "replace-form" },
      el("div", { class: "field-row" }, field("schedule.form.what", this.replaceType), field("schedule.replacement", this.replaceTarget)),
      el("button", { type: "submit", "data-i18n": "schedule.replace_day" }, t("schedule.replace_day")));
    replaceForm.addEventListener("submit", (e) => {
      e.preventDefault();
      const id = Number(this.replaceTarget.value);
      void this.override({ occurrence_date: occurrenceDate(o), action: "replaced", replacement_target_type: this.replaceType.value as TargetType, replacement_target_id: id || null }, "schedule.day_replaced");
    });
    const parts: (Node | null)[] = [
      heading,
      el("p", {}, `${dateTime(at)} · ${t(`schedule.channel.${o.channel}`)}`),
      el("p", {}, `${t("schedule.occurrence_status")} : `, el("strong", {}, t(status))),
      weekly && o.override_action !== "cancelled" ? el("div", { class: "actions" }, textButton("schedule.cancel_day", () =>
        void this.override({ occurrence_date: occurrenceDate(o), action: "cancelled", replacement_target_type: null, replacement_target_id: null }, "schedule.day_cancelled"), "danger")) : null,
      weekly && o.override_id !== null ? el("div", { class: "actions" }, textButton("schedule.restore_day", () => void this.restore(o))) : null,
      weekly ? replaceForm : null,
      this.error,
      el("div", { class: "actions" }, textButton("schedule.edit_schedule", () => this.events.edit(o.schedule_id))),
    ];
    this.root.replaceChildren(...parts.filter((p): p is Node => p !== null));
    heading.focus();
  }

  private async override(input: OverrideInput, done: "schedule.day_cancelled" | "schedule.day_replaced"): Promise<void> {
    const o = this.current;
    if (!o) return;
    try {
      await scheduleApi.addOverride(o.schedule_id, input);
      this.events.changed(t(done, { date: longDate(new Date(o.run_at)) }));
    } catch (error) {
      this.error.textContent = messageOf(error);
    }
  }

  private async restore(o: Occurrence): Promise<void> {
    try {
      await scheduleApi.removeOverride(o.schedule_id, o.override_id!);
      this.events.changed(t("schedule.day_restored", { date: longDate(new Date(o.run_at)) }));
    } catch (error) {
      this.error.textContent = messageOf(error);
    }
  }
}
