//! The form that creates a schedule or edits one in place: what plays, where, once or every
//! week, and for the radio the window's end. Refusals of the service are shown in its words.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { type MessageKey, t } from "../../../shared/i18n";
import { errorLine, field, fillSelect, textButton } from "./form_fields";
import { type ScheduleRecord, type ScheduleType, type TargetType, scheduleApi } from "./schedule_api";
import { type ScheduleFormValues, channelsFor, toScheduleInput } from "./schedule_input";
import type { ScheduleTargets } from "./schedule_targets";
import { weekdayName } from "./day_names";

const TARGET_TYPES: TargetType[] = ["video", "playlist", "radio_playlist"];

export interface ScheduleFormEvents {
  saved(record: ScheduleRecord): void;
  deleteRequested(id: number): void;
  closed(): void;
}

export class ScheduleForm {
  readonly root: HTMLFormElement;
  private editing: number | null = null;
  private readonly heading = el("h3", { id: "schedule-form-heading", tabindex: "-1" });
  private readonly targetType = el("select", { name: "target_type" });
  private readonly target = el("select", { name: "target_id" });
  private readonly channel = el("select", { name: "channel" });
  private readonly kinds: Record<ScheduleType, HTMLInputElement> = {
    once: el("input", { type: "radio", name: "schedule_type", value: "once" }),
    recurring: el("input", { type: "radio", name: "schedule_type", value: "recurring" }),
  };
  private readonly runAt = el("input", { type: "datetime-local", name: "run_at" });
  private readonly days = Array.from({ length: 7 }, (_, d) => el("input", { type: "checkbox", name: "days_of_week", value: String(d) }));
  private readonly dayLabels = this.days.map(() => el("span"));
  private readonly time = el("input", { type: "time", name: "time_of_day" });
  private readonly endTime = el("input", { type: "time", name: "end_time" });
  private readonly always = el("input", { type: "checkbox", name: "is_24_7" });
  private readonly active = el("input", { type: "checkbox", name: "active" });
  private readonly error = errorLine();
  private readonly deleteButton: HTMLButtonElement;
  private readonly onceFields: HTMLElement;
  private readonly weeklyFields: HTMLElement;
  private readonly radioFields: HTMLElement;

  constructor(private readonly targets: ScheduleTargets, private readonly events: ScheduleFormEvents) {
    const legend = (key: MessageKey) => el("legend", { "data-i18n": key }, t(key));
    const kindChoice = (kind: ScheduleType, key: MessageKey) => el("label", { class: "inline" }, this.kinds[kind], el("span", { "data-i18n": key }, t(key)));
    this.onceFields = field("schedule.form.run_at", this.runAt);
    this.radioFields = el("div", { class: "field-row" },
      field("schedule.form.end_time", this.endTime),
      el("label", { class: "inline" }, this.always, el("span", { "data-i18n": "schedule.form.always" }, t("schedule.form.always"))));
    this.weeklyFields = el("div", {},
      el("fieldset", { class: "days" }, legend("schedule.form.days"), ...this.days.map((box, d) => el("label", { class: "inline" }, box, this.dayLabels[d]))),
      field("schedule.form.time", this.time),
      this.radioFields);
    this.deleteButton = textButton("schedule.form.delete", () => this.editing !== null && this.events.deleteRequested(this.editing), "danger");
    this.root = el("form", { class: "schedule-form", "aria-labelledby": "schedule-form-heading", novalidate: true },
      this.heading,
      el("div", { class: "field-row" }, field("schedule.form.what", this.targetType), field("schedule.form.target", this.target)),
      field("schedule.form.channel", this.channel),
      el("fieldset", { class: "kinds" }, legend("schedule.form.kind"), kindChoice("recurring", "schedule.form.weekly"), kindChoice("once", "schedule.form.once")),
      this.onceFields,
      this.weeklyFields,
      el("label", { class: "inline" }, this.active, el("span", { "data-i18n": "schedule.form.active" }, t("schedule.form.active"))),
      this.error,
      el("div", { class: "actions" },
        el("button", { type: "submit", class: "primary", "data-i18n": "schedule.form.save" }, t("schedule.form.save")),
        textButton("schedule.form.cancel", () => this.close()),
        this.deleteButton));
    this.root.hidden = true;
    this.targetType.addEventListener("change", () => this.refreshChoices());
    for (const k of Object.values(this.kinds)) k.addEventListener("change", () => this.refreshVisibility());
    this.always.addEventListener("change", () => (this.endTime.disabled = this.always.checked));
    this.root.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.save();
    });
    this.root.addEventListener("keydown", (e) => {
      if (e.key === "Escape") this.close();
    });
  }

  get isOpen(): boolean {
    return !this.root.hidden;
  }

  open(values: ScheduleFormValues, editing: number | null): void {
    this.editing = editing;
    this.heading.textContent = t(editing === null ? "schedule.form.new" : "schedule.form.edit");
    fillSelect(this.targetType, TARGET_TYPES.map((type) => ({ value: type, label: t(`schedule.target.${type}`) })), values.targetType);
    this.refreshChoices();
    this.target.value = values.targetId;
    this.channel.value = values.channel;
    this.kinds[values.kind].checked = true;
    this.runAt.value = values.runAt;
    this.days.forEach((box, d) => {
      box.checked = values.days.includes(d);
      this.dayLabels[d].textContent = weekdayName(d);
    });
    this.time.value = values.time;
    this.endTime.value = values.endTime;
    this.always.checked = values.always;
    this.endTime.disabled = values.always;
    this.active.checked = values.active;
    this.error.textContent = "";
    this.deleteButton.hidden = editing === null;
    this.refreshVisibility();
    this.root.hidden = false;
    this.heading.focus();
  }

  close(): void {
    if (this.root.hidden) return;
    this.root.hidden = true;
    this.events.closed();
  }

  private values(): ScheduleFormValues {
    return {
      targetType: this.targetType.value as TargetType,
      targetId: this.target.value,
      channel: this.channel.value as ScheduleFormValues["channel"],
      kind: this.kinds.once.checked ? "once" : "recurring",
      runAt: this.runAt.value,
      days: this.days.filter((b) => b.checked).map((b) => Number(b.value)),
      time: this.time.value,
      endTime: this.endTime.value,
      always: this.always.checked,
      active: this.active.checked,
    };
  }

  private refreshChoices(): void {
    const type = this.targetType.value as TargetType;
    fillSelect(this.target, this.targets.choices(type));
    fillSelect(this.channel, channelsFor(type).map((c) => ({ value: c, label: t(`schedule.channel.${c}`) })));
    this.refreshVisibility();
  }

  private refreshVisibility(): void {
    const once = this.kinds.once.checked;
    this.onceFields.hidden = !once;
    this.weeklyFields.hidden = once;
    this.radioFields.hidden = this.targetType.value !== "radio_playlist";
  }

  private async save(): Promise<void> {
    const checked = toScheduleInput(this.values());
    if (!checked.input) {
      this.error.textContent = t(checked.problem);
      return;
    }
    this.error.textContent = "";
    try {
      const record = this.editing === null ? await scheduleApi.create(checked.input) : await scheduleApi.update(this.editing, checked.input);
      this.root.hidden = true;
      this.events.saved(record);
    } catch (error) {
      this.error.textContent = messageOf(error);
    }
  }
}
