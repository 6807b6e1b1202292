//! How loud each radio element plays, and when the player hands a track over.
import { elementVolume } from "../../shared/media_urls";
import type { RadioState } from "../../shared/protocol";

/** Music level: the state's volume, lowered to the duck level under a "duck" announcement. */
export function musicVolume(s: RadioState, duckLevel: number): number {
  return elementVolume(s.volume, isDucking(s) ? duckLevel : 100);
}

export const isDucking = (s: RadioState) => s.current_announcement?.mode === "duck";

/** Causes after which the current track starts from its beginning. */
const FRESH = new Set(["radio_load_playlist", "radio_next_track", "radio_previous_track", "radio_jump_to_track", "radio_restart_track"]);
export const startsTrack = (cause: string) => FRESH.has(cause);

/**
 * When the primary tells the service that a track ended: with a cross-fade, that many seconds
 * before the real end so that the next track fades in under it; a track too short to share
 * with its neighbours is played to its end.
 */
export function handOverDue(position: number, duration: number, crossfadeSeconds: number): boolean {
  if (!Number.isFinite(duration) || duration <= 0) return false;
  if (crossfadeSeconds <= 0 || duration < crossfadeSeconds * 3) return false;
  return duration - position <= crossfadeSeconds;
}

/** A volume ramp: the level at `elapsed` ms of a fade of `length` ms from `from` to `to`. */
export function rampAt(from: number, to: number, elapsed: number, length: number): number {
  if (length <= 0 || elapsed >= length) return to;
  return from + (to - from) * Math.max(0, elapsed) / length;
}
