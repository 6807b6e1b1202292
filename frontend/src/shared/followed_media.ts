//! One media element that follows what the state wants (this file, playing or not) and heals
//! itself: a failed or stalled stream is reopened where it stopped, a refused play() is retried,
//! so a screen never stays black or silent while the state says "playing".

export interface Clock {
  now(): number;
}

/** How long the position may stand still while playing before the stream is reopened. */
export const STALL_LIMIT_MS = 6000;
const RETRY_DELAYS_MS = [500, 1000, 2000, 4000, 8000];

export class FollowedMedia {
  key: string | null = null;
  private wantPlaying = false;
  private lastTime = 0;
  private lastProgressAt = 0;
  private failures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly watch: ReturnType<typeof setInterval>;
  /** Called when the element is being repaired (for a visible hint), and when it plays again. */
  onTrouble: (inTrouble: boolean) => void = () => undefined;

  constructor(readonly el: HTMLMediaElement, private readonly clock: Clock = { now: () => performance.now() }) {
    el.preload = "auto";
    el.addEventListener("error", () => {
      if (this.key) this.scheduleRetry();
    });
    el.addEventListener("timeupdate", () => this.noteProgress());
    el.addEventListener("playing", () => {
      this.failures = 0;
      this.lastProgressAt = this.clock.now();
      this.onTrouble(false);
    });
    this.watch = setInterval(() => this.check(), 1000);
  }

  /** Opens `src` under `key` at `startAt` seconds; an element already on that key is left alone. */
  load(key: string, src: string, startAt = 0): boolean {
    if (this.key === key) return false;
    this.key = key;
    this.failures = 0;
    this.open(src, startAt);
    return true;
  }

  /** Opens the same key again from `startAt` (a restart of the same file). */
  reload(src: string, startAt = 0): void {
    this.failures = 0;
    this.open(src, startAt);
  }

  clear(): void {
    this.key = null;
    this.wantPlaying = false;
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.el.pause();
    if (this.el.hasAttribute("src")) {
      this.el.removeAttribute("src");
      this.el.load();
    }
    this.onTrouble(false);
  }

  setPlaying(playing: boolean): void {
    const resumed = playing && !this.wantPlaying;
    this.wantPlaying = playing;
    this.lastProgressAt = this.clock.now();
    // Asked to play again after the end (a radio "play" after its last track): from the start.
    if (resumed && this.el.ended) this.el.currentTime = 0;
    if (playing) this.tryPlay();
    else if (!this.el.paused) this.el.pause();
  }

  get playing(): boolean {
    return this.wantPlaying;
  }

  seek(seconds: number): void {
    const t = Math.max(0, seconds);
    if (Number.isFinite(t) && Math.abs(this.el.currentTime - t) > 0.05) this.el.currentTime = t;
    this.lastTime = t;
    this.lastProgressAt = this.clock.now();
  }

  dispose(): void {
    clearInterval(this.watch);
    this.clear();
  }

  private open(src: string, startAt: number): void {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.lastTime = startAt;
    this.lastProgressAt = this.clock.now();
    this.el.src = src;
    if (startAt > 0) {
      const jump = () => {
        this.el.currentTime = startAt;
      };
      if (this.el.readyState >= 1) jump();
      else this.el.addEventListener("loadedmetadata", jump, { once: true });
    }
    if (this.wantPlaying) this.tryPlay();
  }

  private tryPlay(): void {
    if (!this.key || !this.el.paused || this.el.ended) return;
    this.el.play().catch(() => {
      /* refused or interrupted by a new load: the watch tries again */
    });
  }

  private noteProgress(): void {
    const t = this.el.currentTime;
    if (Math.abs(t - this.lastTime) > 0.01) {
      this.lastTime = t;
      this.lastProgressAt = this.clock.now();
    }
  }

  private check(): void {
    if (!this.key || !this.wantPlaying || this.el.ended || this.retryTimer) return;
    if (this.el.paused) this.tryPlay();
    if (this.clock.now() - this.lastProgressAt > STALL_LIMIT_MS) this.scheduleRetry();
  }

  private scheduleRetry(): void {
    if (this.retryTimer || !this.key) return;
    this.onTrouble(true);
    const delay = RETRY_DELAYS_MS[Math.min(this.failures, RETRY_DELAYS_MS.length - 1)];
    this.failures += 1;
    const resumeAt = this.lastTime;
    const src = this.el.currentSrc || this.el.src;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (this.key) this.open(src, resumeAt);
    }, delay);
  }
}

/** Says yes once per key: only one "ended" report leaves a page for each end. */
export class OnceLatch {
  private last: string | null = null;
  take(key: string): boolean {
    if (this.last === key) return false;
    this.last = key;
    return true;
  }
  reset(): void {
    this.last = null;
  }
}

/**
 * How a mirror follows the broadcast position without visible jumps: a change of playback rate
 * (at most 15 %, which the ear hardly notices with pitch preserved) while the gap is under 1 s,
 * a jump beyond that (a late start, a stall).
 */
export function driftCorrection(local: number, target: number, speed: number): { seekTo: number | null; rate: number } {
  const gap = target - local;
  if (Math.abs(gap) > 1) return { seekTo: target, rate: speed };
  if (Math.abs(gap) < 0.05) return { seekTo: null, rate: speed };
  const nudge = Math.max(-0.15, Math.min(0.15, gap * 0.5));
  return { seekTo: null, rate: speed * (1 + nudge) };
}

/**
 * Two elements that take turns: the active one plays, the spare one loads what comes next, so
 * that the next class or track starts as soon as the service moves on.
 */
export class SlotPair {
  private slots: [FollowedMedia, FollowedMedia];
  constructor(a: FollowedMedia, b: FollowedMedia, private readonly onSwap: (active: FollowedMedia, spare: FollowedMedia) => void = () => undefined) {
    this.slots = [a, b];
  }

  get active(): FollowedMedia {
    return this.slots[0];
  }

  get spare(): FollowedMedia {
    return this.slots[1];
  }

  /** Shows media `id` for the launch numbered `launch`; a new launch of the same id restarts it. */
  show(id: string, src: string, launch: number, startAt = 0): boolean {
    const key = `${id}@${launch}`;
    if (this.active.key === key) return false;
    if (this.spare.key === `next:${id}`) {
      this.slots = [this.spare, this.active];
      this.active.key = key;
      if (Math.abs(this.active.el.currentTime - startAt) > 0.2) this.active.seek(startAt);
      this.spare.clear();
      this.onSwap(this.active, this.spare);
      return true;
    }
    if (this.spare.key !== null && !this.spare.key.startsWith("next:")) this.spare.clear();
    this.active.load(key, src, startAt);
    return true;
  }

  /** The media that the same id of the active element shows, whatever its launch. */
  activeId(): string | null {
    const k = this.active.key;
    return k && !k.startsWith("next:") ? k.slice(0, k.lastIndexOf("@")) : null;
  }

  /** Keeps the launch number when the page re-follows the same media (a reconnection). */
  adoptLaunch(id: string, launch: number): void {
    if (this.activeId() === id) this.active.key = `${id}@${launch}`;
  }

  preload(id: string | null, src: string | null): void {
    if (!id || !src) {
      if (this.spare.key?.startsWith("next:")) this.spare.clear();
      return;
    }
    if (this.spare.key === `next:${id}`) return;
    this.spare.load(`next:${id}`, src, 0);
    this.spare.setPlaying(false);
  }

  clear(): void {
    this.active.clear();
    this.spare.clear();
  }
}
