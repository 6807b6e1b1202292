//! When announcements play: the rules, each to switch on or off, edit or delete, and the form
//! that adds or edits one. The service's refusals are shown under the form in its words.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { Panel } from "./panel";
import { t } from "../../../shared/i18n";
import { actionButton, whenConfirmed, errorLine, field, fillSelect, textButton, type Notify } from "../schedule/form_fields";
import { type RuleRecord, type RuleType, radioApi } from "./radio_api";
import { RULE_TYPES, type RuleFormValues, describeRule, ruleInput, ruleValues } from "./rules";

export class RulesPanel extends Panel {
  readonly root: HTMLElement;
  private readonly list = el("ul", { class: "rules" });
  private readonly type = el("select", { name: "rule_type" });
  private readonly nTracks = el("input", { type: "number", name: "n_tracks", min: 1, step: 1 });
  private readonly minutes = el("input", { type: "number", name: "interval_minutes", min: 1, step: 1 });
  private readonly times = el("input", { type: "text", name: "times_of_day", placeholder: "09:00, 12:30" });
  private readonly enabled = el("input", { type: "checkbox", name: "enabled" });
  private readonly submitButton = el("button", { type: "submit", class: "primary" });
  private readonly cancel = textButton("radio_admin.rule_cancel", () => this.reset());
  private readonly error = errorLine();
  private readonly fields: Record<RuleType, HTMLElement>;
  private editing: number | null = null;

  constructor(notify: Notify) {
    super(notify);
    this.fields = {
      every_n_tracks: field("radio_admin.rule_n_tracks", this.nTracks),
      every_x_minutes: field("radio_admin.rule_minutes", this.minutes),
      fixed_times: field("radio_admin.rule_times", this.times),
    };
    const form = el("form", { class: "rule-form", novalidate: true },
      el("div", { class: "field-row" }, field("radio_admin.rule_type", this.type), ...Object.values(this.fields)),
      el("label", { class: "inline" }, this.enabled, el("span", { "data-i18n": "radio_admin.rule_enabled" }, t("radio_admin.rule_enabled"))),
      this.error,
      el("div", { class: "actions" }, this.submitButton, this.cancel));
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.save();
    });
    this.type.addEventListener("change", () => this.showFields());
    this.root = el("section", { class: "card" }, el("h3", { "data-i18n": "radio_admin.rules" }, t("radio_admin.rules")), this.list, form);
    this.reset();
  }

  async reload(): Promise<void> {
    try {
      const rules = await radioApi.rules();
      this.list.replaceChildren(...(rules.length ? rules.map((r) => this.row(r)) : [el("li", { class: "muted" }, t("radio_admin.rules_none"))]));
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
  }

  private row(r: RuleRecord): HTMLLIElement {
    const words = describeRule(r);
    const toggle = el("input", { type: "checkbox", "aria-label": t("radio_admin.rule_toggle", { rule: words }), checked: r.enabled });
    toggle.addEventListener("change", () => void this.act(() => radioApi.saveRule(r.id, { ...ruleInput(ruleValues(r)), enabled: toggle.checked })));
    return el("li", {},
      toggle,
      el("span", { class: r.enabled ? "" : "muted" }, words, r.enabled ? "" : ` (${t("radio_admin.disabled")})`),
      el("span", { class: "actions" },
        actionButton(t("radio_admin.edit_short"), t("radio_admin.rule_edit", { rule: words }), () => this.edit(r)),
        actionButton("✕", t("radio_admin.rule_delete", { rule: words }), () => {
          whenConfirmed(t("radio_admin.rule_delete", { rule: words }), () => this.act(() => radioApi.deleteRule(r.id), t("radio_admin.rule_deleted")));
        }, "danger")));
  }

  private fill(v: RuleFormValues): void {
    fillSelect(this.type, RULE_TYPES.map((type) => ({ value: type, label: t(`radio_admin.rule_type.${type}`) })), v.type);
    this.nTracks.value = v.nTracks;
    this.minutes.value = v.minutes;
    this.times.value = v.times;
    this.enabled.checked = v.enabled;
    this.error.textContent = "";
    this.showFields();
  }

  private reset(): void {
    this.editing = null;
    this.submitButton.textContent = t("radio_admin.rule_add");
    this.cancel.hidden = true;
    this.fill({ type: "every_n_tracks", nTracks: "", minutes: "", times: "", enabled: true });
  }

  private edit(r: RuleRecord): void {
    this.editing = r.id;
    this.submitButton.textContent = t("radio_admin.rule_save");
    this.cancel.hidden = false;
    this.fill(ruleValues(r));
    this.type.focus();
  }

  private showFields(): void {
    for (const type of RULE_TYPES) this.fields[type].hidden = type !== this.type.value;
  }

  private async save(): Promise<void> {
    const input = ruleInput({ type: this.type.value as RuleType, nTracks: this.nTracks.value, minutes: this.minutes.value, times: this.times.value, enabled: this.enabled.checked });
    await this.submit(this.error, async () => {
      await radioApi.saveRule(this.editing, input);
      this.notify(t("radio_admin.rule_saved"), "status");
      this.reset();
      await this.reload();
    });
  }

}
