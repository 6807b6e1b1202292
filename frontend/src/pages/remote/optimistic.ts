//! Optimistic but honest: a command's expected effect shows at once, over the last state the
//! service broadcast (the page's store keeps that state; this keeps only the guesses). The
//! broadcast that echoes the command's stamp replaces the guess; a command the service ignored
//! (it answers nothing then) loses its guess after HOLD_MS, so the page falls back to what the
//! service really holds.
import type { CinemaState, RadioState } from "../../shared/protocol";

export const HOLD_MS = 2500;

export interface Clock {
  now(): number;
}

interface Guess<S> {
  stamp: number;
  at: number;
  apply: (s: S) => S;
}

export class Optimistic<S> {
  private guesses: Guess<S>[] = [];

  constructor(private readonly clock: Clock = { now: () => Date.now() }) {}

  /** The state to show: the service's `confirmed` one, with the guesses still pending applied over it. */
  view(confirmed: S | null): S | null {
    this.expire();
    if (confirmed === null) return null;
    return this.guesses.reduce<S>((s, g) => g.apply(s), confirmed);
  }

  guess(stamp: number, apply: (s: S) => S): void {
    this.guesses.push({ stamp, at: this.clock.now(), apply });
  }

  /** A broadcast echoed a stamp: that command and the older ones are settled. */
  settle(echoedStamp: unknown): void {
    if (typeof echoedStamp === "number") this.guesses = this.guesses.filter((g) => g.stamp > echoedStamp);
  }

  /** When the oldest pending guess runs out (to repaint then), or null. */
  nextExpiry(): number | null {
    this.expire();
    return this.guesses.length ? this.guesses[0].at + HOLD_MS : null;
  }

  private expire(): void {
    const now = this.clock.now();
    this.guesses = this.guesses.filter((g) => now - g.at < HOLD_MS);
  }
}

/** Stamps for client_ts: increasing, so that an echo settles every older command too. */
export function stamper(clock: Clock = { now: () => Date.now() }): () => number {
  let last = 0;
  return () => (last = Math.max(last + 1, clock.now()));
}

type Params = Record<string, unknown>;
const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const clampVolume = (v: unknown) => Math.min(100, Math.max(0, Math.trunc(num(v, 100))));

/** The effect a cinema command is expected to have; null when it cannot be foreseen. */
export function cinemaGuess(command: string, p: Params): ((s: CinemaState) => CinemaState) | null {
  switch (command) {
    case "play":
      return (s) =>
        s.state === "coach_mode" ? { ...s, audio_playing: s.audio_track_index !== null } : s.state === "paused" ? { ...s, state: "playing" } : s;
    case "pause":
      return (s) => (s.state === "coach_mode" ? { ...s, audio_playing: false } : s.state === "playing" ? { ...s, state: "paused" } : s);
    case "seek":
      return (s) => (s.current_video ? { ...s, position_seconds: Math.max(0, num(p.position_seconds, 0)) } : s);
    case "volume":
      return (s) => ({ ...s, volume: clampVolume(p.volume) });
    case "speed":
      return (s) => ({ ...s, speed: Math.min(2, Math.max(0.25, num(p.speed, 1))) });
    case "audio_set_chain_mode":
      return (s) => (["auto", "timer", "manual"].includes(String(p.mode)) ? { ...s, audio_chain_mode: p.mode as CinemaState["audio_chain_mode"], audio_chain_wait_remaining: null } : s);
    default:
      return null;
  }
}

export function radioGuess(command: string, p: Params): ((s: RadioState) => RadioState) | null {
  switch (command) {
    case "play":
      return (s) => (s.current_track ? { ...s, playing: true, state: "playing" } : s);
    case "pause":
      return (s) => (s.current_track ? { ...s, playing: false, state: "paused" } : s);
    case "radio_seek":
      return (s) => ({ ...s, position_seconds: Math.max(0, num(p.position_seconds, 0)) });
    case "volume":
      return (s) => ({ ...s, volume: clampVolume(p.volume) });
    case "radio_set_shuffle":
      return (s) => ({ ...s, shuffle: p.on === true });
    case "radio_set_repeat":
      return (s) => (["off", "playlist", "track"].includes(String(p.mode)) ? { ...s, repeat: p.mode as RadioState["repeat"] } : s);
    default:
      return null;
  }
}
