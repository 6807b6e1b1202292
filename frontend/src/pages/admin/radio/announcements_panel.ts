//! Spoken announcements: import one with what it says (or several at once), listen to each,
//! switch it on or off, reword it, play it now or delete it; and the rules of when they play.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { Panel } from "./panel";
import { t } from "../../../shared/i18n";
import { announcementStream, formatClock } from "../../../shared/media_urls";
import { actionButton, whenConfirmed, errorLine, field, textButton, type Notify } from "../schedule/form_fields";
import { type AnnouncementRecord, radioApi } from "./radio_api";
import { RulesPanel } from "./rules_panel";
import { ANNOUNCEMENT_BATCH, RadioImports } from "./radio_imports";

export class AnnouncementsPanel extends Panel {
  readonly root: HTMLElement;
  private readonly list = el("ul", { class: "announcements" });
  private readonly file = el("input", { type: "file", name: "announcement_file", accept: "audio/*,.mp3,.m4a,.aac,.ogg,.opus,.flac,.wav" });
  private readonly description = el("input", { type: "text", name: "description" });
  private readonly sending = el("progress", { hidden: true });
  private readonly error = errorLine();
  private readonly uploads = new RadioImports("radio_admin.announcement_batch", "audio/*", () => ANNOUNCEMENT_BATCH, () => void this.reload());
  private readonly rules: RulesPanel;

  constructor(notify: Notify) {
    super(notify);
    this.rules = new RulesPanel(notify);
    const form = el("form", { class: "announcement-form" },
      el("div", { class: "field-row" }, field("radio_admin.announcement_file", this.file), field("radio_admin.announcement_description", this.description)),
      this.sending, this.error,
      el("div", { class: "actions" }, el("button", { type: "submit", class: "primary", "data-i18n": "radio_admin.announcement_send" }, t("radio_admin.announcement_send"))));
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.upload();
    });
    this.root = el("div", { class: "announcements-panel" },
      el("section", { class: "card" },
        el("h3", { "data-i18n": "radio_admin.announcement_upload" }, t("radio_admin.announcement_upload")), form,
        el("h4", { "data-i18n": "radio_admin.announcement_batch" }, t("radio_admin.announcement_batch")),
        this.uploads.root),
      el("section", { class: "card" },
        el("h3", { "data-i18n": "radio_admin.announcements" }, t("radio_admin.announcements")),
        el("div", { class: "actions" }, textButton("radio_admin.play_random", () => void this.playNow(null))),
        this.list),
      this.rules.root);
  }

  async reload(): Promise<void> {
    try {
      const items = await radioApi.announcements();
      this.list.replaceChildren(...(items.length ? items.map((a) => this.row(a)) : [el("li", { class: "muted" }, t("radio_admin.announcements_none"))]));
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
    await this.rules.reload();
  }

  private row(a: AnnouncementRecord): HTMLLIElement {
    const d = a.description;
    const enabled = el("input", { type: "checkbox", checked: a.enabled, "aria-label": t("radio_admin.announcement_enabled", { description: d }) });
    enabled.addEventListener("change", () => void this.act(() => radioApi.updateAnnouncement(a.id, { enabled: enabled.checked })));
    return el("li", { class: `announcement${a.enabled ? "" : " off"}` },
      enabled,
      el("div", { class: "track-text" },
        el("strong", {}, d),
        el("span", { class: "muted" }, formatClock(a.duration_seconds), a.enabled ? "" : ` · ${t("radio_admin.disabled")}`)),
      el("audio", { controls: true, preload: "none", src: announcementStream(a.id), "aria-label": t("radio_admin.player", { description: d }) }),
      el("span", { class: "actions" },
        actionButton("▶", t("radio_admin.play_now", { description: d }), () => void this.playNow(a.id)),
        actionButton(t("radio_admin.edit_short"), t("radio_admin.edit_description", { description: d }), () => {
          const text = window.prompt(t("radio_admin.description_prompt"), d);
          if (text !== null) void this.act(() => radioApi.updateAnnouncement(a.id, { description: text }), t("radio_admin.announcement_saved"));
        }),
        actionButton("✕", t("radio_admin.delete_announcement", { description: d }), () => {
          whenConfirmed(t("radio_admin.confirm_delete_announcement", { description: d }), () => this.act(() => radioApi.deleteAnnouncement(a.id)));
        }, "danger")));
  }

  private async upload(): Promise<void> {
    const file = this.file.files?.[0];
    if (!file) {
      this.file.focus();
      return;
    }
    this.sending.setAttribute("aria-label", t("radio_admin.uploading", { name: file.name }));
    this.sending.hidden = false;
    await this.submit(this.error, async () => {
      await radioApi.uploadAnnouncement(file, this.description.value);
      this.file.value = "";
      this.description.value = "";
      this.notify(t("radio_admin.announcement_added"), "status");
      await this.reload();
    });
    this.sending.hidden = true;
  }

  private async playNow(id: number | null): Promise<void> {
    try {
      const { description } = await radioApi.playNow(id);
      this.notify(t("radio_admin.played", { description }), "status");
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
  }

}
