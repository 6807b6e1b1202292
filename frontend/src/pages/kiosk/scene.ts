//! What the kiosk shows for a state of its channel: the whole decision, without the DOM.
import type { AudioCourse, AudioTrackEntry, BackgroundEntry, CinemaState, VideoEntry } from "../../shared/protocol";

export type Scene =
  | { kind: "idle" }
  | { kind: "video"; video: VideoEntry; playing: boolean }
  | { kind: "between"; finished: VideoEntry | null; next: VideoEntry | null; remaining: number | null }
  | { kind: "background"; background: BackgroundEntry }
  | {
      kind: "audio";
      course: AudioCourse;
      tracks: AudioTrackEntry[];
      index: number | null;
      playing: boolean;
      background: BackgroundEntry | null;
      chainWait: number | null;
    };

export function sceneOf(s: CinemaState): Scene {
  switch (s.state) {
    case "playing":
    case "paused":
      return s.current_video ? { kind: "video", video: s.current_video, playing: s.state === "playing" } : { kind: "idle" };
    case "playlist_waiting":
      return { kind: "between", finished: s.current_video, next: nextPlaylistVideo(s), remaining: s.playlist_waiting_remaining };
    case "background":
      return s.current_background ? { kind: "background", background: s.current_background } : { kind: "idle" };
    case "coach_mode":
      if (!s.current_audio_course) return { kind: "idle" };
      return {
        kind: "audio",
        course: s.current_audio_course,
        tracks: s.audio_tracks ?? [],
        index: s.audio_track_index,
        playing: s.audio_playing,
        background: s.current_background,
        chainWait: s.audio_chain_wait_remaining,
      };
    default:
      return { kind: "idle" };
  }
}

/** The playlist's next class, preloaded while the current one plays. */
export function nextPlaylistVideo(s: CinemaState): VideoEntry | null {
  if (!s.playlist_items || s.playlist_index === null) return null;
  return s.playlist_items[s.playlist_index + 1] ?? null;
}

export function currentAudioTrack(s: CinemaState): AudioTrackEntry | null {
  if (!s.audio_tracks || s.audio_track_index === null) return null;
  return s.audio_tracks[s.audio_track_index] ?? null;
}

/** The track that follows in an audio course, preloaded while the current one sounds. */
export function nextAudioTrack(s: CinemaState): AudioTrackEntry | null {
  if (!s.audio_tracks || s.audio_track_index === null) return null;
  return s.audio_tracks[s.audio_track_index + 1] ?? null;
}

/** Causes after which the current video or track starts again from its beginning. */
const FRESH_VIDEO = new Set(["load"]);
const FRESH_TRACK = new Set(["load_audio_course", "audio_next_track", "audio_previous_track", "audio_restart_track", "audio_jump_to_track"]);

export const startsVideo = (cause: string) => FRESH_VIDEO.has(cause);
export const startsTrack = (cause: string) => FRESH_TRACK.has(cause);

/** The launch animation plays only when the service asks for it and the studio has it on. */
export function playsIntro(cause: string, playIntro: boolean | undefined, introEnabled: boolean): boolean {
  return cause === "load" && playIntro === true && introEnabled;
}

export const INTRO_MS = 2500;
