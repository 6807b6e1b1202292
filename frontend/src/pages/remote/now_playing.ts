//! What the remote shows of a channel: one title, one line under it, a picture, the time, and
//! which command each transport button sends in the current state.
import { t } from "../../shared/i18n";
import { radioCover, thumbnail } from "../../shared/media_urls";
import type { CinemaReport, CinemaState, RadioState } from "../../shared/protocol";

export interface NowPlaying {
  status: string;
  title: string;
  detail: string | null;
  art: string | null;
  position: number;
  duration: number | null;
  playing: boolean;
}

/** The command each transport button sends, or null when it would do nothing. */
export interface Transport {
  play: string | null;
  pause: string | null;
  stop: string | null;
  next: string | null;
  previous: string | null;
  seek: string | null;
}

/** Picture of a background by id, from the library (the state carries no thumbnail for it). */
export type BackgroundArt = (id: number | null | undefined) => string | null;

const thumbOf = (name: string | null | undefined) => (name ? thumbnail(name) : null);

export function cinemaNow(s: CinemaState, backgroundArt: BackgroundArt): NowPlaying {
  const status = t(`remote.state.${s.state}` as "remote.state.waiting");
  const idle: NowPlaying = { status, title: t("remote.nothing"), detail: null, art: null, position: 0, duration: null, playing: false };
  switch (s.state) {
    case "playing":
    case "paused": {
      const v = s.current_video;
      if (!v) return idle;
      const inPlaylist = s.playlist_items && s.playlist_index !== null && s.playlist_name !== null;
      return {
        status,
        title: v.title,
        detail: inPlaylist
          ? t("remote.playlist_position", { name: s.playlist_name!, current: s.playlist_index! + 1, total: s.playlist_items!.length })
          : v.program,
        art: thumbOf(v.thumbnail_url),
        position: s.position_seconds,
        duration: v.duration_seconds,
        playing: s.state === "playing",
      };
    }
    case "playlist_waiting": {
      const next = s.playlist_items?.[(s.playlist_index ?? -1) + 1] ?? null;
      return {
        status,
        title: next?.title ?? s.playlist_name ?? t("remote.nothing"),
        detail: t("remote.next_in", { seconds: Math.ceil(s.playlist_waiting_remaining ?? 0) }),
        art: thumbOf(next?.thumbnail_url),
        position: 0,
        duration: null,
        playing: false,
      };
    }
    case "background": {
      const b = s.current_background;
      if (!b) return idle;
      return { status, title: b.title, detail: null, art: backgroundArt(b.id), position: 0, duration: null, playing: true };
    }
    case "coach_mode": {
      const course = s.current_audio_course;
      if (!course) return idle;
      const tracks = s.audio_tracks ?? [];
      const i = s.audio_track_index;
      const track = i !== null ? tracks[i] : undefined;
      return {
        status,
        title: course.title,
        detail: track ? t("remote.track_of", { current: i! + 1, total: tracks.length, title: track.title }) : null,
        art: backgroundArt(s.current_background?.id ?? course.background_id),
        position: s.audio_position_seconds,
        duration: track?.duration_seconds ?? null,
        playing: s.audio_playing,
      };
    }
    default:
      return idle;
  }
}

export function cinemaTransport(s: CinemaState): Transport {
  const none: Transport = { play: null, pause: null, stop: "stop", next: null, previous: null, seek: null };
  switch (s.state) {
    case "playing":
    case "paused": {
      const playlist = s.playlist_items !== null && s.playlist_index !== null;
      return {
        play: "play",
        pause: "pause",
        stop: "stop",
        next: playlist ? "next_video" : null,
        previous: playlist ? "previous_video" : null,
        seek: "seek",
      };
    }
    case "playlist_waiting":
      return { ...none, next: "skip_waiting", previous: "previous_video" };
    case "coach_mode": {
      const loaded = s.audio_track_index !== null;
      return { ...none, play: loaded ? "play" : null, pause: loaded ? "pause" : null, next: loaded ? "audio_next_track" : null, previous: loaded ? "audio_previous_track" : null };
    }
    case "background":
      return none;
    default:
      return { ...none, stop: null };
  }
}

/** A channel in self-service shows what its screen reports, and takes only its four actions. */
export function selfServiceNow(report: CinemaReport | null): NowPlaying {
  if (!report || !report.title) {
    return { status: t("remote.self_service"), title: t("remote.self_service_idle"), detail: null, art: null, position: 0, duration: null, playing: false };
  }
  return {
    status: t("remote.self_service"),
    title: report.title,
    detail: report.program,
    art: null,
    position: report.position_seconds,
    duration: report.duration_seconds || null,
    playing: report.playing,
  };
}

/** The screen's own player takes play, pause, stop and seek, once it plays something. */
export function selfServiceTransport(report: CinemaReport | null): Transport {
  const on = !!report?.title;
  return { play: on ? "play" : null, pause: on ? "pause" : null, stop: on ? "stop" : null, next: null, previous: null, seek: on ? "seek" : null };
}

export function radioNow(s: RadioState): NowPlaying {
  const status = s.current_announcement
    ? t("remote.radio.announcing", { description: s.current_announcement.description })
    : s.state === "idle"
      ? t("radio.idle")
      : t(s.playing ? "remote.state.playing" : "remote.state.paused");
  const track = s.current_track;
  if (!track) return { status, title: t("remote.nothing"), detail: s.playlist_name, art: null, position: 0, duration: null, playing: false };
  return {
    status,
    title: track.title,
    detail: [track.artist, track.album].filter(Boolean).join(" · ") || null,
    art: track.cover_url ? radioCover(track.cover_url) : null,
    position: s.position_seconds,
    duration: s.duration_seconds,
    playing: s.playing,
  };
}

export function radioTransport(s: RadioState): Transport {
  const loaded = s.current_track !== null;
  const any = s.order.length > 0;
  return {
    play: loaded ? "play" : null,
    pause: loaded ? "pause" : null,
    stop: any || s.state !== "idle" ? "stop" : null,
    next: any ? "radio_next_track" : null,
    previous: any ? "radio_previous_track" : null,
    seek: loaded ? "radio_seek" : null,
  };
}

/** The words for a "command_rejected": the person sees why nothing happened. */
export function rejectionText(reason: string, command: string, channel: string): string {
  const name = t(channel === "network" ? "remote.tab.network" : "remote.tab.cable");
  if (reason === "cinema_locked") return t("remote.rejected.cinema_locked", { channel: name });
  if (reason === "coach_cable_only") return t("remote.rejected.coach_cable_only");
  if (reason === "radio_queue_full") return t("remote.rejected.radio_queue_full");
  // Access control: a revoked phone, or a role below what the command needs.
  if (reason === "not_authenticated") return t("remote.rejected.not_authenticated");
  if (reason === "not_allowed") return t("remote.rejected.not_allowed", { command });
  return t("remote.rejected.other", { command });
}
