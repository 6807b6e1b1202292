//! Video playlists and audio playlists (tracks picked from any course, each with its own
//! background if wanted): one list and one editor serve both.
import { el } from "../../../shared/dom";
import { getJson } from "../../../shared/http";
import { type MessageKey, t } from "../../../shared/i18n";
import { type BackgroundRecord, library, type PlaylistSummary, type VideoRecord } from "../../../shared/library_api";
import type { AdminContext } from "../section";
import { textOf } from "../shell/language";
import { confirmAction } from "../widgets/confirm_dialog";
import { sortedByTitle } from "../../../shared/sort_order";
import { SortableList } from "../widgets/sortable_list";
import { backgroundChoices } from "./audio_courses";
import { write } from "./library_actions";
import { details, formatDuration, libraryRow, rowButton } from "./rows";
import { type LibraryView, searchableList } from "./view";

/** One entry of the playlist being edited; `key` tells apart two entries of the same media. */
export interface Entry {
  key: number;
  ref: number;
  title: string;
  background: number | null;
}

interface Choice {
  id: number;
  text: string;
}

interface PlaylistKind {
  base: string;
  label: MessageKey;
  withBackgrounds: boolean;
  choices(): Promise<Choice[]>;
  entries(detail: any): Omit<Entry, "key">[];
  body(name: string, entries: Entry[]): unknown;
}

interface AudioTrackChoice {
  id: number;
  title: string;
  course_title: string;
}

const VIDEO_PLAYLISTS: PlaylistKind = {
  base: "/api/playlists",
  label: "library.playlists",
  withBackgrounds: false,
  choices: async () => sortedByTitle(await getJson<VideoRecord[]>("/api/videos?sort_by=title&order=asc"), (v) => v.title).map((v) => ({ id: v.id, text: v.title })),
  entries: (d) => d.items.map((i: { video: VideoRecord }) => ({ ref: i.video.id, title: i.video.title, background: null })),
  body: (name, entries) => ({ name, items: entries.map((e, position) => ({ video_id: e.ref, position })) }),
};

const AUDIO_PLAYLISTS: PlaylistKind = {
  base: "/api/audio-playlists",
  label: "library.audio_playlists",
  withBackgrounds: true,
  choices: async () => (await getJson<AudioTrackChoice[]>("/api/audio/tracks")).map((tr) => ({ id: tr.id, text: `${tr.course_title} — ${tr.title}` })),
  entries: (d) =>
    d.items.map((i: { track: AudioTrackChoice; background: { id: number } | null }) => ({ ref: i.track.id, title: `${i.track.course_title} — ${i.track.title}`, background: i.background?.id ?? null })),
  body: (name, entries) => ({ name, items: entries.map((e, position) => ({ audio_track_id: e.ref, position, background_id: e.background })) }),
};

let nextKey = 1;

function playlistEditor(context: AdminContext, kind: PlaylistKind, id: number | null, close: (saved: boolean) => void): HTMLElement {
  let entries: Entry[] = [];
  let choices: Choice[] = [];
  let backgrounds: BackgroundRecord[] = [];
  const name = el("input", { type: "text", required: true, autocomplete: "off" });
  const sortable: SortableList<Entry> = new SortableList<Entry>({
    label: t("playlist.items"),
    name: (e) => e.title,
    content: (e) => {
      const parts: HTMLElement[] = [el("span", { class: "row-title" }, e.title)];
      if (kind.withBackgrounds) {
        const select = el("select", { "aria-label": t("playlist.background_of", { name: e.title }) },
          ...backgroundChoices(backgrounds).map((c) => el("option", { value: c.value, selected: c.value === (e.background === null ? "" : String(e.background)) }, c.text)));
        select.addEventListener("change", () => (e.background = select.value ? Number(select.value) : null));
        parts.push(select);
      }
      parts.push(rowButton(t("playlist.remove"), e.title, () => {
        entries = entries.filter((x) => x !== e);
        sortable.set(entries);
      }));
      return el("span", { class: "row-text entry" }, ...parts);
    },
    changed: async (order) => {
      entries = order;
    },
  });
  const picker = el("select", { "aria-label": t("playlist.choose") });
  const add = el("button", { type: "button", class: "button" }, t("playlist.add"));
  add.addEventListener("click", () => {
    const choice = choices.find((c) => String(c.id) === picker.value);
    if (!choice) return;
    entries = [...entries, { key: nextKey++, ref: choice.id, title: choice.text, background: null }];
    sortable.set(entries);
  });
  const save = el("button", { type: "submit", class: "button accent" }, t("common.save"));
  const cancel = el("button", { type: "button", class: "button" }, t("common.cancel"));
  cancel.addEventListener("click", () => close(false));
  const form = el(
    "form",
    { class: "playlist-editor card" },
    el("label", { class: "field" }, el("span", {}, t("playlist.name")), name),
    sortable.element,
    el("div", { class: "field-row" }, picker, add),
    el("div", { class: "button-row" }, cancel, save),
  );
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    save.disabled = true;
    try {
      await write(context, id === null ? kind.base : `${kind.base}/${id}`, id === null ? "POST" : "PUT", kind.body(name.value.trim(), entries), t("library.saved"));
      close(true);
    } catch {
      // the alert said why; the form stays for a correction
    } finally {
      save.disabled = false;
    }
  });
  void (async () => {
    [choices, backgrounds] = await Promise.all([kind.choices(), kind.withBackgrounds ? library.backgrounds() : Promise.resolve([])]);
    picker.replaceChildren(...choices.map((c) => el("option", { value: String(c.id) }, c.text)));
    if (id !== null) {
      const detail = await getJson<{ name: string }>(`${kind.base}/${id}`);
      name.value = detail.name;
      entries = kind.entries(detail).map((e) => ({ ...e, key: nextKey++ }));
    }
    sortable.set(entries);
    name.focus();
  })().catch((error) => context.notify(String(error?.message ?? error), "alert"));
  return form;
}

function playlistsView(context: AdminContext, kind: PlaylistKind): LibraryView {
  const editorSlot = el("div", {});
  const openEditor = (id: number | null) => {
    editorSlot.replaceChildren(playlistEditor(context, kind, id, (saved) => {
      editorSlot.replaceChildren();
      if (saved) void view.reload();
      create.focus();
    }));
  };
  const create = textOf("button", "playlist.new", { type: "button", class: "button accent" });
  create.addEventListener("click", () => openEditor(null));
  const view = searchableList<PlaylistSummary>({
    label: kind.label,
    load: () => getJson<PlaylistSummary[]>(kind.base),
    fields: (p) => [p.name],
    sortBy: (p) => p.name,
    before: [el("div", { class: "button-row start" }, create), editorSlot],
    row: (p, list) =>
      libraryRow({
        title: p.name,
        detail: details(t("playlist.count", { count: p.item_count }), formatDuration(p.total_duration_seconds)),
        actions: [
          rowButton(t("library.edit"), p.name, () => openEditor(p.id)),
          rowButton(t("playlist.duplicate"), p.name, async () => {
            await write(context, `${kind.base}/${p.id}/duplicate`, "POST", undefined, t("playlist.duplicated")).catch(() => undefined);
            await list().reload();
          }),
          rowButton(t("common.delete"), p.name, async () => {
            if ((await confirmAction({ title: t("playlist.delete"), message: t("library.delete_confirm", { name: p.name }), action: t("common.delete") })) === null) return;
            await write(context, `${kind.base}/${p.id}`, "DELETE", undefined).catch(() => undefined);
            await list().reload();
          }, "danger"),
        ],
      }),
  });
  return view;
}

export const videoPlaylistsView = (context: AdminContext) => playlistsView(context, VIDEO_PLAYLISTS);
export const audioPlaylistsView = (context: AdminContext) => playlistsView(context, AUDIO_PLAYLISTS);
