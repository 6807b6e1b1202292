//! Launching on a cinema channel: classes, playlists, audio courses, audio playlists and
//! backgrounds, searched by title and program; activating a row launches it.
import { byId, el } from "../../shared/dom";
import { t } from "../../shared/i18n";
import { type AudioCourseRecord, type BackgroundRecord, type PlaylistSummary, type VideoRecord, library, thumbnailName } from "../../shared/library_api";
import { ListView, showMoreButton } from "../../shared/list_view";
import { formatClock, thumbnail } from "../../shared/media_urls";

export type LaunchKind = "videos" | "playlists" | "audio" | "audio_playlists" | "backgrounds";
export type Launch = (command: string, params: Record<string, unknown>) => void;

const search = () => byId<HTMLInputElement>("launch-search");

function row(launch: () => void, title: string, meta: string[], thumb: string | null): HTMLElement {
  const b = el(
    "button",
    { type: "button", class: "result" },
    thumb ? el("img", { class: "result-art", src: thumbnail(thumb), alt: "", loading: "lazy" }) : el("span", { class: "result-art placeholder", "aria-hidden": "true" }),
    el("span", { class: "result-text" }, el("span", { class: "result-title" }, title), meta.length ? el("span", { class: "result-meta" }, meta.join(" · ")) : null),
  );
  b.addEventListener("click", launch);
  return el("li", {}, b);
}

const clock = (s: number | null | undefined) => (s ? formatClock(s) : null);
const present = (...parts: (string | null | undefined)[]) => parts.filter((p): p is string => !!p);

export class Launcher {
  private kind: LaunchKind = "videos";
  readonly backgrounds: ListView<BackgroundRecord>;
  private readonly views: Record<LaunchKind, ListView<unknown>>;
  private readonly loaded = new Set<LaunchKind>();

  constructor(launch: Launch) {
    // The kinds take turns in one list, so they share its "Show more" button too.
    const more = showMoreButton();
    byId("launch-message").after(more);
    const base = { list: byId("launch-results"), message: byId("launch-message"), query: () => search().value, more };
    const common = (kind: LaunchKind) => ({ ...base, shown: () => this.kind === kind });
    this.backgrounds = new ListView<BackgroundRecord>({
      ...common("backgrounds"),
      load: library.backgrounds,
      fields: (b) => [b.title],
      sortBy: (b) => b.title,
      row: (b) => row(() => launch("load_background", { background_id: b.id }), b.title, [t(b.is_image ? "remote.launch.still" : "remote.launch.loop")], thumbnailName(b.thumbnail_path)),
    });
    this.views = {
      videos: new ListView<VideoRecord>({
        ...common("videos"),
        load: library.videos,
        fields: (v) => [v.title, v.program],
        sortBy: (v) => v.title,
        row: (v) => row(() => launch("load", { video_id: v.id }), v.title, present(v.program, clock(v.duration_seconds)), thumbnailName(v.thumbnail_path)),
      }),
      playlists: new ListView<PlaylistSummary>({
        ...common("playlists"),
        load: library.playlists,
        fields: (p) => [p.name],
        sortBy: (p) => p.name,
        row: (p) => row(() => launch("load_playlist", { playlist_id: p.id }), p.name, present(t("remote.launch.items", { count: p.item_count }), clock(p.total_duration_seconds)), null),
      }),
      audio: new ListView<AudioCourseRecord>({
        ...common("audio"),
        load: library.audioCourses,
        fields: (c) => [c.title, c.program],
        sortBy: (c) => c.title,
        row: (c) => row(() => launch("load_audio_course", { audio_course_id: c.id }), c.title, present(c.program, t("remote.launch.tracks", { count: c.track_count }), clock(c.total_duration_seconds)), null),
      }),
      audio_playlists: new ListView<PlaylistSummary>({
        ...common("audio_playlists"),
        load: library.audioPlaylists,
        fields: (p) => [p.name],
        sortBy: (p) => p.name,
        row: (p) => row(() => launch("load_audio_playlist", { audio_playlist_id: p.id }), p.name, present(t("remote.launch.tracks", { count: p.item_count }), clock(p.total_duration_seconds)), null),
      }),
      backgrounds: this.backgrounds as ListView<unknown>,
    } as Record<LaunchKind, ListView<unknown>>;

    search().addEventListener("input", () => this.current.render());
    document.querySelectorAll<HTMLButtonElement>("#launcher .kind").forEach((b) =>
      b.addEventListener("click", () => this.choose(b.dataset.kind as LaunchKind)),
    );
  }

  private get current(): ListView<unknown> {
    return this.views[this.kind];
  }

  /** Shows a kind's list and reads it again: what was imported since shows without a reload.
   *  The list read before stays on view meanwhile, so the rows do not blink. */
  choose(kind: LaunchKind): void {
    // Each kind is a new list: a search typed for classes would hide every audio course.
    if (kind !== this.kind) search().value = "";
    this.kind = kind;
    document.querySelectorAll<HTMLButtonElement>("#launcher .kind").forEach((b) => b.setAttribute("aria-pressed", String(b.dataset.kind === kind)));
    this.current.render();
    void this.reload(kind);
  }

  /** Reads again every list read so far (a reconnection, the page seen again, the launcher
   *  opened again): the shown one repaints. */
  async refresh(): Promise<void> {
    await Promise.all([...new Set<LaunchKind>([...this.loaded, this.kind, "backgrounds"])].map((k) => this.reload(k)));
  }

  render(): void {
    this.current.render();
  }

  private async reload(kind: LaunchKind): Promise<void> {
    this.loaded.add(kind);
    await this.views[kind].reload();
  }
}
