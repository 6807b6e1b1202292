//! Radio playlists: the list with the default ambience first, and the editor of one playlist
//! (its name and its tracks in order).
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { Panel } from "./panel";
import { t } from "../../../shared/i18n";
import { formatClock } from "../../../shared/media_urls";
import { actionButton, whenConfirmed, errorLine, field, fillSelect, textButton, type Notify } from "../schedule/form_fields";
import { SortableList } from "../widgets/sortable_list";
import { type RadioPlaylistSummary, type RadioTrack, radioApi } from "./radio_api";
import { coverImage } from "./tracks_panel";

interface Entry {
  id: number;
  title: string;
}

export class PlaylistsPanel extends Panel {
  readonly root: HTMLElement;
  private readonly list = el("ul", { class: "playlists" });
  private readonly editor = el("form", { class: "card playlist-editor", "aria-labelledby": "playlist-editor-heading" });
  private readonly heading = el("h3", { id: "playlist-editor-heading", tabindex: "-1" });
  private readonly name = el("input", { type: "text", name: "playlist_name", required: true });
  private readonly items = new SortableList<Entry>({
    label: t("radio_admin.playlist_tracks"),
    name: (entry) => entry.title,
    content: (entry) => el("span", { class: "playlist-entry" }, el("span", {}, entry.title),
      actionButton("✕", t("radio_admin.remove", { title: entry.title }), () => {
        this.entries = this.entries.filter((e) => e !== entry);
        this.renderItems();
      })),
    changed: async (order) => {
      this.entries = order;
    },
  });
  private readonly emptyItems = el("p", { class: "muted", "data-i18n": "radio_admin.playlist_empty" }, t("radio_admin.playlist_empty"));
  private readonly picker = el("select", { name: "track_to_add" });
  private readonly error = errorLine();
  private editing: number | null = null;
  private entries: Entry[] = [];
  private tracks: RadioTrack[] = [];

  constructor(notify: Notify) {
    super(notify);
    const add = textButton("radio_admin.add", () => {
      const track = this.tracks.find((x) => String(x.id) === this.picker.value);
      if (!track) return;
      this.entries = [...this.entries, { id: track.id, title: track.title }];
      this.renderItems();
    });
    this.editor.append(this.heading, field("radio_admin.playlist_name", this.name),
      el("h4", { "data-i18n": "radio_admin.playlist_tracks" }, t("radio_admin.playlist_tracks")), this.emptyItems, this.items.element,
      el("div", { class: "field-row" }, field("radio_admin.add_track", this.picker), el("div", { class: "actions bottom" }, add)),
      this.error,
      el("div", { class: "actions" },
        el("button", { type: "submit", class: "primary", "data-i18n": "radio_admin.save" }, t("radio_admin.save")),
        textButton("radio_admin.close", () => (this.editor.hidden = true))));
    this.editor.hidden = true;
    this.editor.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.save();
    });
    this.root = el("div", { class: "playlists-panel" },
      el("section", { class: "card" },
        el("h3", { "data-i18n": "radio_admin.playlists" }, t("radio_admin.playlists")),
        el("p", { class: "muted", "data-i18n": "radio_admin.default_hint" }, t("radio_admin.default_hint")),
        this.list,
        el("div", { class: "actions" }, textButton("radio_admin.new_playlist", () => void this.open(null), "primary"))),
      this.editor);
  }

  async reload(): Promise<void> {
    try {
      const [playlists, tracks] = await Promise.all([radioApi.playlists(), radioApi.tracks()]);
      this.tracks = tracks;
      fillSelect(this.picker, tracks.map((x) => ({ value: String(x.id), label: [x.title, x.artist].filter(Boolean).join(" — ") })));
      this.list.replaceChildren(...(playlists.length ? playlists.map((p) => this.row(p)) : [el("li", { class: "muted" }, t("radio_admin.playlists_none"))]));
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
  }

  private row(p: RadioPlaylistSummary): HTMLLIElement {
    const toggle = actionButton(t("radio_admin.default"), t(p.is_default ? "radio_admin.unset_default" : "radio_admin.make_default", { name: p.name }),
      () => void this.act(() => radioApi.setDefault(p.id, !p.is_default)), p.is_default ? "primary" : "");
    toggle.setAttribute("aria-pressed", String(p.is_default));
    return el("li", { class: `playlist${p.is_default ? " default" : ""}` },
      coverImage(p.cover_track_id, p.name, ""),
      el("div", { class: "track-text" },
        el("strong", {}, p.name),
        el("span", { class: "muted" }, t("radio_admin.playlist_line", { count: p.item_count, duration: formatClock(p.total_duration_seconds) }))),
      el("span", { class: "actions" },
        toggle,
        actionButton(t("radio_admin.edit_short"), t("radio_admin.edit_playlist", { name: p.name }), () => void this.open(p.id)),
        actionButton("✕", t("radio_admin.delete_playlist", { name: p.name }), () => {
          whenConfirmed(t("radio_admin.confirm_delete_playlist", { name: p.name }), () => this.act(() => radioApi.deletePlaylist(p.id), t("radio_admin.playlist_deleted")));
        }, "danger")));
  }

  private async open(id: number | null): Promise<void> {
    this.editing = id;
    this.error.textContent = "";
    try {
      const detail = id === null ? null : await radioApi.playlist(id);
      this.name.value = detail?.name ?? "";
      this.entries = detail?.items.map((i) => ({ id: i.track.id, title: i.track.title })) ?? [];
    } catch (error) {
      this.notify(messageOf(error), "alert");
      return;
    }
    this.heading.textContent = id === null ? t("radio_admin.new_playlist") : t("radio_admin.edit_playlist", { name: this.name.value });
    this.renderItems();
    this.editor.hidden = false;
    this.heading.focus();
  }

  private renderItems(): void {
    this.items.set(this.entries);
    this.emptyItems.hidden = this.entries.length > 0;
  }

  private save(): Promise<void> {
    return this.submit(this.error, async () => {
      await radioApi.savePlaylist(this.editing, this.name.value, this.entries.map((e) => e.id));
      this.editor.hidden = true;
      this.notify(t("radio_admin.playlist_saved"), "status");
      await this.reload();
    });
  }

}
