//! A mirror kiosk plays on its own clock and keeps within reach of the primary's broadcast
//! position with small rate changes.
import { type SlotPair, driftCorrection } from "../../shared/followed_media";
import type { CinemaState } from "../../shared/protocol";

function follow(el: HTMLMediaElement, target: number, speed: number): void {
  if (el.paused || el.readyState < 2) return;
  const { seekTo, rate } = driftCorrection(el.currentTime, target, speed);
  if (seekTo !== null) el.currentTime = seekTo;
  if (Math.abs(el.playbackRate - rate) > 0.001) el.playbackRate = rate;
}

export function followMirror(videos: SlotPair, tracks: SlotPair, s: CinemaState): void {
  if (s.state === "playing") follow(videos.active.el, s.position_seconds, s.speed);
  else if (s.state === "coach_mode" && s.audio_playing) follow(tracks.active.el, s.audio_position_seconds, 1);
}
