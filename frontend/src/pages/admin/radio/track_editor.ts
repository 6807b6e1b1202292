//! The dialog that edits one track: its words, numbers, tags and cover.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { type MessageKey, t } from "../../../shared/i18n";
import { errorLine, field, textButton } from "../schedule/form_fields";
import { type RadioTrack, type RadioTrackUpdate, radioApi } from "./radio_api";

const TEXTS = ["title", "artist", "album", "album_artist", "genre"] as const;
const NUMBERS = ["track_number", "disc_number", "year"] as const;

/** "rock, , Matin ,rock" → ["rock", "Matin"]: blanks and repeats dropped, as the service would. */
export function splitTags(text: string): string[] {
  return [...new Set(text.split(",").map((s) => s.trim()).filter(Boolean))];
}

export class TrackEditor {
  readonly root = el("dialog", { class: "track-editor", "aria-labelledby": "track-editor-heading" });
  private track: RadioTrack | null = null;
  private readonly inputs = new Map<string, HTMLInputElement>();
  private readonly tags = el("input", { type: "text", name: "tags" });
  private readonly cover = el("input", { type: "file", name: "cover", accept: "image/*" });
  private readonly error = errorLine();

  constructor(private readonly saved: (text: string) => void) {
    const form = el("form", { method: "dialog", class: "planning" }, el("h3", { id: "track-editor-heading", "data-i18n": "radio_admin.edit_title" }, t("radio_admin.edit_title")));
    const row = el("div", { class: "field-row" });
    for (const name of [...TEXTS, ...NUMBERS]) {
      const input = el("input", { type: NUMBERS.includes(name as never) ? "number" : "text", name, ...(name === "title" ? { required: true } : {}) });
      this.inputs.set(name, input);
      row.append(field(`radio_admin.field.${name}` as MessageKey, input));
    }
    form.append(row, field("radio_admin.field.tags", this.tags), field("radio_admin.field.cover", this.cover), this.error,
      el("div", { class: "actions" },
        el("button", { type: "submit", class: "primary", "data-i18n": "radio_admin.save" }, t("radio_admin.save")),
        textButton("radio_admin.close", () => this.root.close())));
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.save();
    });
    this.root.append(form);
  }

  open(track: RadioTrack): void {
    this.track = track;
    for (const name of [...TEXTS, ...NUMBERS]) this.inputs.get(name)!.value = track[name] === null ? "" : String(track[name]);
    this.tags.value = track.tags.join(", ");
    this.cover.value = "";
    this.error.textContent = "";
    if (!this.root.isConnected) document.body.append(this.root);
    this.root.showModal();
    this.inputs.get("title")!.focus();
  }

  private async save(): Promise<void> {
    if (!this.track) return;
    const update: RadioTrackUpdate = { tags: splitTags(this.tags.value) };
    for (const name of TEXTS) update[name] = this.inputs.get(name)!.value;
    for (const name of NUMBERS) {
      const v = this.inputs.get(name)!.value.trim();
      update[name] = v === "" ? null : Number(v);
    }
    try {
      await radioApi.updateTrack(this.track.id, update);
      const file = this.cover.files?.[0];
      if (file) await radioApi.uploadCover(this.track.id, file);
      this.root.close();
      this.saved(t("radio_admin.track_saved"));
    } catch (error) {
      this.error.textContent = messageOf(error);
    }
  }
}
