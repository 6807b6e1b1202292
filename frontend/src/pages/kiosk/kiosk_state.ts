//! What the kiosk holds: its channel's state as the service broadcasts it, the change the player
//! last acted upon, the bookkeeping of what it launched, and the next class of the schedule.
import type { PlaybackSocket } from "../../shared/playback_socket";
import type { CinemaChannel, CinemaState, CinemaStateChange } from "../../shared/protocol";
import { type StateStore, createStore } from "../../shared/state_store";
import type { NextClass } from "./next_class";

/** A change the player acts upon: any broadcast but a position tick, or the end of the intro. */
export interface KioskChange {
  cause: string;
  playIntro: boolean | undefined;
}

export interface KioskState {
  /** The channel's state as last broadcast, position ticks included. */
  playback: CinemaState | null;
  /** The last change acted upon: a new object each time, so the same cause twice acts twice. */
  change: KioskChange;
  /** Launch numbers: a class or a track launched again gets a new key, and so starts afresh. */
  videoLaunch: number;
  trackLaunch: number;
  /** Runs while the launch animation covers the class. */
  introTimer: ReturnType<typeof setTimeout> | null;
  /** The class the schedule starts next on the channel, for the waiting screen; null when none. */
  nextClass: NextClass | null;
}

export type KioskStore = StateStore<KioskState>;

/** The page's own cause for the change that ends the intro: the class shows and plays then. */
export const INTRO_END = "intro_end";

export function createKioskStore(): KioskStore {
  return createStore<KioskState>({ playback: null, change: { cause: "sync", playIntro: undefined }, videoLaunch: 0, trackLaunch: 0, introTimer: null, nextClass: null });
}

/** Feeds the store with the broadcasts of `channel`: a position tick moves the state only. */
export function feedKioskStore(store: KioskStore, socket: Pick<PlaybackSocket, "on">, channel: CinemaChannel): () => void {
  return socket.on("state_change", (m) => {
    if (m.channel !== channel) return;
    const change = m as CinemaStateChange;
    if (change.cause === "position_tick") store.update({ playback: change.data });
    else store.update({ playback: change.data, change: { cause: change.cause, playIntro: change.play_intro } });
  });
}
