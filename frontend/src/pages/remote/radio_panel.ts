//! The radio panel: what plays, the transport, volume, shuffle and repeat, the queue, the
//! playlists, the tracks to queue and the announcements to play by hand.
import { byId, el } from "../../shared/dom";
import { t } from "../../shared/i18n";
import { type AnnouncementRecord, type RadioPlaylistSummary, type RadioTrackRecord, library } from "../../shared/library_api";
import { ListView } from "../../shared/list_view";
import { formatClock } from "../../shared/media_urls";
import type { RadioState, RadioTrackEntry } from "../../shared/protocol";
import { enableTransport, fillNowCard, paintNow } from "./now_card";
import type { Commander } from "./commander";
import { radioNow, radioTransport } from "./now_playing";
import { FollowingSlider, type TransportKey, icon, transportBar } from "./widgets";

/** How many entries of the play order the queue shows after the current one. */
export const QUEUE_AHEAD = 30;

const PLAY_ICON = "M7 4l13 8-13 8z";
const REMOVE_ICON = "M6 6l12 12M18 6L6 18";
const NEXT_ICON = "M5 12h11M12 6l6 6-6 6";
const ADD_ICON = "M12 5v14M5 12h14";

function iconButton(label: string, path: string, action: () => void): HTMLButtonElement {
  const b = el("button", { type: "button", class: "icon-button small", "aria-label": label, title: label });
  b.append(icon(path));
  b.addEventListener("click", action);
  return b;
}

const trackLine = (title: string, artist: string | null, seconds: number | null) =>
  el("span", { class: "result-text" }, el("span", { class: "result-title" }, title), el("span", { class: "result-meta" }, [artist ?? t("radio.unknown_artist"), seconds ? formatClock(seconds) : null].filter(Boolean).join(" · ")));

/** The entries of the order the queue shows: the current one and those after it. */
export function queueWindow(s: RadioState, ahead = QUEUE_AHEAD): { index: number; entry: RadioTrackEntry; current: boolean }[] {
  const start = s.index ?? 0;
  return s.order.slice(start, start + 1 + ahead).map((entry, i) => ({ index: start + i, entry, current: start + i === s.index }));
}

export class RadioPanel {
  private state: RadioState | null = null;
  private readonly buttons: Record<TransportKey, HTMLButtonElement>;
  private readonly seek: FollowingSlider;
  private readonly volume: FollowingSlider;
  private readonly repeat = byId<HTMLSelectElement>("r-repeat");
  private readonly shuffle = byId<HTMLButtonElement>("r-shuffle");
  private queueKey = "";
  readonly lists: ListView<unknown>[];

  constructor(private readonly commander: Commander) {
    const send = (command: string, params = {}) => commander.toRadio(command, params);
    this.buttons = transportBar(fillNowCard(byId("r-now"), "r"), (key) => {
      const command = this.state ? radioTransport(this.state)[key] : null;
      if (command) send(command);
    });
    this.seek = new FollowingSlider(byId<HTMLInputElement>("r-seek"), (value, final) => final && send("radio_seek", { position_seconds: value }));
    this.volume = new FollowingSlider(byId<HTMLInputElement>("r-volume"), (value) => send("volume", { volume: value }));
    this.shuffle.addEventListener("click", () => send("radio_set_shuffle", { on: this.shuffle.getAttribute("aria-pressed") !== "true" }));
    this.repeat.addEventListener("change", () => send("radio_set_repeat", { mode: this.repeat.value }));
    byId("r-shuffle-all").addEventListener("click", () => send("radio_shuffle_all"));
    byId("r-announce-random").addEventListener("click", () => send("radio_play_announcement"));

    const playlists = new ListView<RadioPlaylistSummary>({
      list: byId("r-playlists"),
      message: byId("r-playlists-message"),
      load: library.radioPlaylists,
      fields: (p) => [p.name],
      row: (p) => {
        const b = el("button", { type: "button", class: "result" },
          el("span", { class: "result-text" },
            el("span", { class: "result-title" }, p.name),
            el("span", { class: "result-meta" }, [t("remote.launch.tracks", { count: p.item_count }), p.is_default ? t("remote.radio.default") : null].filter(Boolean).join(" · "))));
        b.addEventListener("click", () => send("load_radio_playlist", { playlist_id: p.id }));
        return el("li", {}, b);
      },
    });
    const search = byId<HTMLInputElement>("r-search");
    const tracks = new ListView<RadioTrackRecord>({
      list: byId("r-tracks"),
      message: byId("r-tracks-message"),
      load: library.radioTracks,
      query: () => search.value,
      fields: (tr) => [tr.title, tr.artist, tr.album, tr.genre, ...tr.tags],
      row: (tr) =>
        el("li", { class: "track-row" },
          trackLine(tr.title, tr.artist, tr.duration_seconds),
          iconButton(t("remote.radio.play_next", { title: tr.title }), NEXT_ICON, () => send("radio_play_next", { track_id: tr.id })),
          iconButton(t("remote.radio.add", { title: tr.title }), ADD_ICON, () => send("radio_add_to_queue", { track_id: tr.id }))),
    });
    search.addEventListener("input", () => tracks.render());
    const announcements = new ListView<AnnouncementRecord>({
      list: byId("r-announcements"),
      message: byId("r-announcements-message"),
      load: () => library.announcements().then((all) => all.filter((a) => a.enabled)),
      fields: (a) => [a.description],
      row: (a) => {
        const b = el("button", { type: "button", class: "result" }, el("span", { class: "result-text" }, el("span", { class: "result-title" }, t("remote.radio.announce", { description: a.description }))));
        b.addEventListener("click", () => send("radio_play_announcement", { announcement_id: a.id }));
        return el("li", {}, b);
      },
    });
    this.lists = [playlists, tracks, announcements] as ListView<unknown>[];
  }

  refresh(): Promise<void> {
    return Promise.all(this.lists.map((l) => l.reload())).then(() => undefined);
  }

  show(state: RadioState | null): void {
    this.state = state;
    this.render();
  }

  render(): void {
    const s = this.state;
    if (!s) return;
    const now = radioNow(s);
    paintNow("r", now, this.seek);
    const tr = radioTransport(s);
    enableTransport(this.buttons, { previous: !!tr.previous, play: !!tr.play, pause: !!tr.pause, stop: !!tr.stop, next: !!tr.next }, now.playing);
    this.seek.input.disabled = !tr.seek;
    this.volume.show(s.volume);
    this.shuffle.setAttribute("aria-pressed", String(s.shuffle));
    if (document.activeElement !== this.repeat) this.repeat.value = s.repeat;
    this.renderQueue(s);
  }

  /** Forgets the painted queue so that a language change repaints its words. */
  relabel(): void {
    this.queueKey = "";
    for (const l of this.lists) l.render();
    this.render();
  }

  private renderQueue(s: RadioState): void {
    const entries = queueWindow(s);
    const key = `${s.index}|${entries.map((e) => e.entry.id).join(",")}`;
    byId("r-queue-empty").hidden = entries.length > 0;
    if (key === this.queueKey) return;
    this.queueKey = key;
    byId("r-queue").replaceChildren(
      ...entries.map(({ index, entry, current }) =>
        el("li", { class: "track-row", "aria-current": current ? "true" : null },
          trackLine(entry.title, entry.artist, entry.duration_seconds),
          current ? null : iconButton(t("remote.radio.jump", { title: entry.title }), PLAY_ICON, () => this.commander.toRadio("radio_jump_to_track", { index })),
          iconButton(t("remote.radio.remove", { title: entry.title }), REMOVE_ICON, () => this.commander.toRadio("radio_remove_from_queue", { index })))),
    );
  }
}
