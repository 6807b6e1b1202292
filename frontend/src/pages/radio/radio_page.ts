//! The radio player: plays the radio state in <audio> elements, cross-fades between tracks,
//! ducks the music under "duck" announcements and plays "wait_end" ones alone after the track;
//! as the primary player it reports positions and the ends of tracks and announcements.
import "../../shared/base.css";
import "./radio.css";
import { persistentClientId } from "../../shared/client_id";
import { byId, setText, showImage } from "../../shared/dom";
import { FollowedMedia, OnceLatch, driftCorrection } from "../../shared/followed_media";
import { t } from "../../shared/i18n";
import { announcementStream, elementVolume, formatClock, radioCover, radioTrackStream } from "../../shared/media_urls";
import type { RadioState } from "../../shared/protocol";
import { startScreen } from "../../shared/screen_shell";
import { handOverDue, isDucking, musicVolume, rampAt, startsTrack } from "./mix";
import { createRadioStore, feedRadioStore } from "./radio_state";

const clientId = persistentClientId(window.localStorage, "zorvel.radio.client_id");
const shell = startScreen({ identity: { channel: "radio", clientId }, pairedScreen: true });
const socket = shell.socket;

const music: [FollowedMedia, FollowedMedia] = [new FollowedMedia(byId<HTMLAudioElement>("music-a")), new FollowedMedia(byId<HTMLAudioElement>("music-b"))];
const announcement = new FollowedMedia(byId<HTMLAudioElement>("announcement"));
const trouble = byId("media-trouble");
for (const m of [...music, announcement]) m.onTrouble = (on) => (trouble.hidden = !on);

const store = createRadioStore();
const trackEnded = new OnceLatch();
const announcementEnded = new OnceLatch();
const fades = new Map<HTMLMediaElement, ReturnType<typeof setInterval>>();

const current = () => music[store.get().active];

/** Moves an element's volume to `to` over `ms`, then runs `done`. */
function fade(el: HTMLMediaElement, to: number, ms: number, done?: () => void): void {
  const running = fades.get(el);
  if (running) clearInterval(running);
  fades.delete(el);
  const from = el.volume;
  if (ms <= 0 || Math.abs(from - to) < 0.001) {
    el.volume = to;
    done?.();
    return;
  }
  const start = performance.now();
  const timer = setInterval(() => {
    const elapsed = performance.now() - start;
    el.volume = Math.min(1, Math.max(0, rampAt(from, to, elapsed, ms)));
    if (elapsed >= ms) {
      clearInterval(timer);
      fades.delete(el);
      done?.();
    }
  }, 40);
  fades.set(el, timer);
}

function startTrack(s: RadioState, cause: string): void {
  const track = s.current_track!;
  store.update((r) => ({ launch: r.launch + 1 }));
  trackEnded.reset();
  const { active, launch } = store.get();
  const other = active === 0 ? 1 : 0;
  const previous = current();
  const crossfade = cause === "radio_next_track" && s.crossfade_seconds > 0 && !previous.el.paused && !previous.el.ended;
  const next = crossfade ? music[other] : previous;
  if (crossfade) {
    store.update({ active: other });
    fade(previous.el, 0, s.crossfade_seconds * 1000, () => previous.clear());
    next.el.volume = 0;
  } else {
    music[other].clear();
  }
  next.load(`track:${track.id}@${launch}`, radioTrackStream(track.id), 0);
  next.setPlaying(s.playing);
  if (crossfade) fade(next.el, musicVolume(s, shell.appearance().radio_announcement_duck_level), s.crossfade_seconds * 1000);
}

function applyAnnouncement(s: RadioState, cause: string): void {
  const a = s.current_announcement;
  if (!a) {
    announcement.clear();
    return;
  }
  if (cause === "radio_play_announcement" || !announcement.key) {
    store.update((r) => ({ announcementLaunch: r.announcementLaunch + 1, announcementFailures: 0 }));
    announcement.clear();
    announcement.load(`announcement:${a.id}@${store.get().announcementLaunch}`, announcementStream(a.id));
  }
  announcement.el.volume = elementVolume(s.volume);
  // A "wait_end" announcement plays alone: only once the music has finished its track.
  const musicSounding = !current().el.paused && !current().el.ended;
  announcement.setPlaying(a.mode === "duck" || !musicSounding);
}

function apply(s: RadioState, cause: string, previous: RadioState | null): void {
  const duck = shell.appearance().radio_announcement_duck_level;
  if (!s.current_track) {
    for (const m of music) m.clear();
  } else if (startsTrack(cause) || current().key === null || !current().key!.startsWith(`track:${s.current_track.id}@`)) {
    startTrack(s, cause);
    if (!startsTrack(cause) && s.position_seconds > 0) current().seek(s.position_seconds);
  } else {
    if (cause === "radio_seek") current().seek(s.position_seconds);
    current().setPlaying(s.playing);
  }
  if (!fades.has(current().el) || (previous && isDucking(previous) !== isDucking(s))) {
    const duckChanged = !!previous && isDucking(previous) !== isDucking(s);
    fade(current().el, musicVolume(s, duck), duckChanged ? shell.appearance().radio_announcement_fade_ms : 0);
  }
  applyAnnouncement(s, cause);
  render(s);
}

function render(s: RadioState | null): void {
  const track = s?.current_track ?? null;
  const cover = byId<HTMLImageElement>("cover");
  showImage(cover, track?.cover_url ? radioCover(track.cover_url) : null);
  byId("cover-placeholder").hidden = !cover.hidden;
  cover.alt = track ? `${t("radio.cover")} — ${track.title}` : "";
  setText(byId("track-title"), track ? track.title : t("radio.idle"));
  setText(byId("track-artist"), track ? track.artist ?? t("radio.unknown_artist") : "");
  setText(byId("track-album"), track?.album ?? "");
  let status = s?.playlist_name ?? "";
  if (s?.state === "paused") status = t("radio.paused");
  setText(byId("status"), status);
  const next = s && s.index !== null ? s.order[s.index + 1] : undefined;
  setText(byId("up-next"), next ? t("radio.up_next", { title: `${next.title}${next.artist ? ` — ${next.artist}` : ""}` }) : "");
  const banner = byId("announcement-banner");
  const announcing = s?.current_announcement ?? null;
  banner.hidden = !announcing;
  setText(banner, announcing ? `${t("radio.announcement")} : ${announcing.description}` : "");
  byId("progress").hidden = !track;
  renderProgress();
}

function renderProgress(): void {
  const state = store.get().playback;
  const el = current().el;
  const duration = Number.isFinite(el.duration) ? el.duration : state?.duration_seconds ?? 0;
  const position = state?.current_track ? el.currentTime : 0;
  byId("progress-fill").style.width = duration > 0 ? `${Math.min(100, (position / duration) * 100)}%` : "0%";
  setText(byId("track-time"), state?.current_track ? `${formatClock(position)} / ${formatClock(duration)}` : "");
}

// The player follows the store: each change is acted upon, a position tick only keeps pace.
store.subscribe((r, before) => {
  const s = r.playback;
  if (!s) return;
  if (r.change !== before.change) {
    apply(s, r.change.cause, before.playback);
    return;
  }
  if (s === before.playback) return;
  const el = current().el;
  if (!socket.isPrimary && !el.paused && el.readyState >= 2) {
    const { seekTo, rate } = driftCorrection(el.currentTime, s.position_seconds, 1);
    if (seekTo !== null) el.currentTime = seekTo;
    el.playbackRate = rate;
  }
});
feedRadioStore(store, socket);

function sendTrackEnded(): void {
  const key = current().key;
  if (!socket.isPrimary || !store.get().playback?.current_track || !key) return;
  if (trackEnded.take(key)) socket.send("radio_track_ended", { channel: "radio" });
}

for (const m of music) {
  m.el.addEventListener("ended", () => {
    if (m !== current()) return;
    sendTrackEnded();
    // The track that a "wait_end" announcement was waiting for is over: the announcement starts.
    const state = store.get().playback;
    if (state) applyAnnouncement(state, "music_ended");
  });
}
announcement.el.addEventListener("ended", () => {
  if (socket.isPrimary && announcement.key && announcementEnded.take(announcement.key)) socket.send("announcement_ended", { channel: "radio" });
});
// An announcement file that cannot be played must not hold the music back for ever.
announcement.el.addEventListener("error", () => {
  store.update((r) => ({ announcementFailures: r.announcementFailures + 1 }));
  if (store.get().announcementFailures >= 3 && socket.isPrimary && announcement.key && announcementEnded.take(announcement.key)) {
    socket.send("announcement_ended", { channel: "radio" });
  }
});

// Positions several times a second, and the hand-over before the end when the tracks cross-fade.
setInterval(() => {
  const state = store.get().playback;
  if (!state?.current_track) return;
  renderProgress();
  const el = current().el;
  if (!socket.isPrimary || el.paused) return;
  socket.send("report_position", { channel: "radio", position_seconds: el.currentTime });
  if (!state.current_announcement && handOverDue(el.currentTime, el.duration, state.crossfade_seconds)) sendTrackEnded();
}, 250);

shell.onAppearance(() => render(store.get().playback));
