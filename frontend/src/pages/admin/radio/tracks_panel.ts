//! The radio's music: uploads of files and ZIPs, albums with their covers, tags, and the tracks
//! filtered by words, artist, album or tag, each to edit or delete.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { Panel } from "./panel";
import { type MessageKey, t } from "../../../shared/i18n";
import { formatClock } from "../../../shared/media_urls";
import { type Choice, actionButton, whenConfirmed, field, fillSelect, type Notify } from "../schedule/form_fields";
import { type AlbumEntry, type RadioTrack, type TagEntry, type TrackFilter, radioApi, trackCover } from "./radio_api";
import { TrackEditor } from "./track_editor";
import { RadioImports, trackUploadTarget } from "./radio_imports";
import { showMoreButton, visibleCount } from "../../../shared/list_view";

const SEARCH_DELAY_MS = 250;
const TRACKS_SHOWN = 200;

export function coverImage(trackId: number | null, title: string, version: string): HTMLElement {
  if (trackId === null) return el("span", { class: "cover none" }, t("radio_admin.no_cover"));
  return el("img", { class: "cover", src: trackCover(trackId, version), alt: t("radio_admin.cover_of", { title }), loading: "lazy" });
}

export class TracksPanel extends Panel {
  readonly root: HTMLElement;
  private readonly search = el("input", { type: "search", name: "q" });
  private readonly artist = el("select", { name: "artist" });
  private readonly album = el("select", { name: "album" });
  private readonly tag = el("select", { name: "tag" });
  private readonly albums = el("ul", { class: "albums" });
  private readonly tags = el("ul", { class: "tags" });
  private readonly tracks = el("ul", { class: "tracks" });
  private readonly newTag = el("input", { type: "text", name: "new_tag" });
  private readonly uploads = new RadioImports("radio_admin.upload_files", "audio/*,.mp3,.m4a,.aac,.ogg,.opus,.flac,.wav,.zip,application/zip", trackUploadTarget, () => void this.reload());
  private readonly editor = new TrackEditor((text) => this.changed(text));
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  /** Changes with every reload so that a replaced cover is fetched again. */
  private version = "0";
  private loaded: RadioTrack[] = [];
  /** How many tracks are drawn: a page, and a page more at each "Show more". */
  private shownCount = TRACKS_SHOWN;
  private readonly more = showMoreButton();

  constructor(notify: Notify) {
    super(notify);
    const heading = (key: MessageKey) => el("h3", { "data-i18n": key }, t(key));
    const tagForm = el("form", { class: "field-row tag-form" }, field("radio_admin.new_tag", this.newTag), el("button", { type: "submit", "data-i18n": "radio_admin.create_tag" }, t("radio_admin.create_tag")));
    tagForm.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.act(async () => {
        await radioApi.createTag(this.newTag.value);
        this.newTag.value = "";
      });
    });
    this.root = el("div", { class: "tracks-panel" },
      el("section", { class: "card" }, heading("radio_admin.upload"),
        this.uploads.root),
      el("section", { class: "card" }, heading("radio_admin.albums"), this.albums),
      el("section", { class: "card wide" },
        heading("radio_admin.tracks"),
        el("div", { class: "field-row filters" },
          field("radio_admin.search", this.search),
          field("radio_admin.filter_artist", this.artist),
          field("radio_admin.filter_album", this.album),
          field("radio_admin.filter_tag", this.tag)),
        this.tracks,
        this.more),
      el("section", { class: "card" }, heading("radio_admin.tags"), this.tags, tagForm));
    this.search.addEventListener("input", () => {
      if (this.searchTimer) clearTimeout(this.searchTimer);
      this.searchTimer = setTimeout(() => void this.reloadTracks(true), SEARCH_DELAY_MS);
    });
    for (const s of [this.artist, this.album, this.tag]) s.addEventListener("change", () => void this.reloadTracks(true));
    this.more.addEventListener("click", () => {
      const before = this.tracks.children.length;
      this.shownCount += TRACKS_SHOWN;
      this.renderTracks();
      this.tracks.children[before]?.querySelector<HTMLElement>("button")?.focus();
    });
  }

  async reload(): Promise<void> {
    this.version = String(Date.now());
    try {
      const [artists, albums, tags] = await Promise.all([radioApi.artists(), radioApi.albums(), radioApi.tags()]);
      const any: Choice = { value: "", label: t("radio_admin.filter_any") };
      fillSelect(this.artist, [any, ...artists.map((a) => ({ value: a.name, label: `${a.name} (${a.track_count})` }))]);
      fillSelect(this.album, [any, ...[...new Set(albums.map((a) => a.album))].map((name) => ({ value: name, label: name }))]);
      fillSelect(this.tag, [any, ...tags.map((x) => ({ value: x.name, label: `${x.name} (${x.track_count})` }))]);
      this.renderAlbums(albums);
      this.renderTags(tags);
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
    await this.reloadTracks();
  }

  private filter(): TrackFilter {
    return { q: this.search.value.trim(), artist: this.artist.value, album: this.album.value, tag: this.tag.value };
  }

  /** Reads the tracks again; `fromStart` (a new search or filter) draws the first page only. */
  private async reloadTracks(fromStart = false): Promise<void> {
    try {
      this.loaded = await radioApi.tracks(this.filter());
      if (fromStart) this.shownCount = TRACKS_SHOWN;
      this.renderTracks();
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
  }

  /** A big library is drawn a page at a time, so that the page stays quick and every track is reachable. */
  private renderTracks(): void {
    const count = visibleCount(this.loaded.length, this.shownCount, TRACKS_SHOWN);
    const shown = this.loaded.slice(0, count).map((x) => this.trackRow(x));
    if (this.loaded.length > count) shown.push(el("li", { class: "muted" }, t("list.showing", { shown: count, total: this.loaded.length })));
    this.tracks.replaceChildren(...(shown.length ? shown : [el("li", { class: "muted" }, t("radio_admin.tracks_none"))]));
    this.more.hidden = this.loaded.length <= count;
  }

  private renderAlbums(albums: AlbumEntry[]): void {
    this.albums.replaceChildren(...(albums.length ? albums.map((a) => {
      const show = actionButton(a.album, t("radio_admin.show_album", { album: a.album }), () => {
        this.album.value = a.album;
        void this.reloadTracks(true);
      }, "album-title link");
      return el("li", { class: "album" },
        coverImage(a.cover_track_id, a.album, this.version),
        show,
        el("span", { class: "muted" }, [a.album_artist, a.year, t("radio_admin.album_tracks", { count: a.track_count })].filter(Boolean).join(" · ")));
    }) : [el("li", { class: "muted" }, t("radio_admin.albums_none"))]));
  }

  private renderTags(tags: TagEntry[]): void {
    this.tags.replaceChildren(...(tags.length ? tags.map((x) => el("li", {},
      el("span", {}, t("radio_admin.tag_line", { name: x.name, count: x.track_count })),
      actionButton("✎", t("radio_admin.rename_tag", { name: x.name }), () => {
        const name = window.prompt(t("radio_admin.rename_prompt", { name: x.name }), x.name);
        if (name !== null) void this.act(() => radioApi.renameTag(x.id, name));
      }),
      actionButton("✕", t("radio_admin.delete_tag", { name: x.name }), () => {
        whenConfirmed(t("radio_admin.confirm_delete_tag", { name: x.name }), () => this.act(() => radioApi.deleteTag(x.id)));
      }),
    )) : [el("li", { class: "muted" }, t("radio_admin.tags_none"))]));
  }

  private trackRow(track: RadioTrack): HTMLLIElement {
    const line = [track.artist, track.album].filter(Boolean).join(" — ");
    return el("li", { class: "track" },
      coverImage(track.has_cover ? track.id : null, track.title, this.version),
      el("div", { class: "track-text" },
        el("strong", { class: "track-title" }, track.title),
        line ? el("span", { class: "muted" }, line) : null,
        track.tags.length ? el("span", { class: "track-tags" }, track.tags.join(", ")) : null),
      el("span", { class: "muted duration" }, formatClock(track.duration_seconds)),
      el("span", { class: "actions" },
        actionButton(t("radio_admin.edit_short"), t("radio_admin.edit", { title: track.title }), () => this.editor.open(track)),
        actionButton("✕", t("radio_admin.delete", { title: track.title }), () => {
          whenConfirmed(t("radio_admin.confirm_delete_track", { title: track.title }), () => this.act(() => radioApi.deleteTrack(track.id), t("radio_admin.track_deleted")));
        }, "danger")));
  }


  private changed(text: string): void {
    this.notify(text, "status");
    void this.reload();
  }
}
