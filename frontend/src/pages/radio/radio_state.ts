//! What the radio player holds: the radio state as the service broadcasts it, the change it last
//! acted upon, which of its two music elements sounds, and the bookkeeping of its launches.
import type { PlaybackSocket } from "../../shared/playback_socket";
import type { RadioState, RadioStateChange } from "../../shared/protocol";
import { type StateStore, createStore } from "../../shared/state_store";

/** A change the player acts upon: any broadcast but a position tick. */
export interface RadioChange {
  cause: string;
}

export interface RadioPlayerState {
  /** The radio's state as last broadcast, position ticks included. */
  playback: RadioState | null;
  /** The last change acted upon: a new object each time, so the same cause twice acts twice. */
  change: RadioChange;
  /** Which music element sounds; the other one takes the next track of a cross-fade. */
  active: 0 | 1;
  /** Launch numbers: a track or an announcement launched again gets a new key, and so starts afresh. */
  launch: number;
  announcementLaunch: number;
  /** Failed attempts at the current announcement's file. */
  announcementFailures: number;
}

export type RadioStore = StateStore<RadioPlayerState>;

export function createRadioStore(): RadioStore {
  return createStore<RadioPlayerState>({ playback: null, change: { cause: "sync" }, active: 0, launch: 0, announcementLaunch: 0, announcementFailures: 0 });
}

/** Feeds the store with the radio's broadcasts: a position tick moves the state only. */
export function feedRadioStore(store: RadioStore, socket: Pick<PlaybackSocket, "on">): () => void {
  return socket.on("state_change", (m) => {
    if (m.channel !== "radio") return;
    const change = m as RadioStateChange;
    if (change.cause === "radio_position_tick") store.update({ playback: change.data });
    else store.update({ playback: change.data, change: { cause: change.cause } });
  });
}
