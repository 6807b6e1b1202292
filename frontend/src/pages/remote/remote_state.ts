//! What the remote holds: the tab on view and, for each channel, what the service last said about
//! it. The guesses of the commands just sent are kept apart (optimistic.ts) and go over it.
import type { DisplayOutput } from "../../shared/display_output";
import type { PlaybackSocket } from "../../shared/playback_socket";
import { type Channel, type CinemaChannel, type CinemaReport, type CinemaState, type RadioState, isRadioChange } from "../../shared/protocol";
import { type StateStore, createStore } from "../../shared/state_store";

export interface RemoteState {
  selected: Channel;
  /** The states as last broadcast, position ticks included. */
  cinema: Record<CinemaChannel, CinemaState | null>;
  radio: RadioState | null;
  /** Which page each screen shows: the remote drives a self-service cinema differently. */
  outputs: Record<CinemaChannel, DisplayOutput>;
  /** What a self-service cinema says it plays; nothing while the screen is a kiosk. */
  reports: Record<CinemaChannel, CinemaReport | null>;
}

export type RemoteStore = StateStore<RemoteState>;

export function createRemoteStore(): RemoteStore {
  return createStore<RemoteState>({
    selected: "cable",
    cinema: { cable: null, network: null },
    radio: null,
    outputs: { cable: "kiosk", network: "kiosk" },
    reports: { cable: null, network: null },
  });
}

const outputOf = (value: unknown): DisplayOutput => (value === "cinema" ? "cinema" : "kiosk");

/** The outputs as GET /api/settings/display-output gives them; anything unknown is a kiosk. */
export function outputsFrom(answer: Partial<Record<CinemaChannel, unknown>> | null | undefined): Record<CinemaChannel, DisplayOutput> {
  return { cable: outputOf(answer?.cable), network: outputOf(answer?.network) };
}

/** What the panel on view is drawn from: a change anywhere else leaves it as it is. */
export function shownPart(s: RemoteState): readonly unknown[] {
  if (s.selected === "radio") return [s.selected, s.radio];
  return [s.selected, s.cinema[s.selected], s.outputs[s.selected], s.reports[s.selected]];
}

export function shownPartChanged(now: RemoteState, before: RemoteState): boolean {
  const a = shownPart(now);
  const b = shownPart(before);
  return a.length !== b.length || a.some((value, i) => !Object.is(value, b[i]));
}

/**
 * Feeds the store with the broadcasts of every channel. `echoed` hears the stamp a state change
 * carries before the store moves, so that the repaint it causes shows the command settled.
 */
export function feedRemoteStore(store: RemoteStore, socket: Pick<PlaybackSocket, "on">, echoed: (channel: Channel, stamp: unknown) => void): void {
  socket.on("state_change", (m) => {
    echoed(m.channel, m.client_ts);
    if (isRadioChange(m)) store.update({ radio: m.data });
    else store.update((s) => ({ cinema: { ...s.cinema, [m.channel]: m.data } }));
  });
  socket.on("cinema_state", (m) => store.update((s) => ({ reports: { ...s.reports, [m.channel]: m.data } })));
  socket.on("display_output", (m) => {
    const output = outputOf(m.output);
    store.update((s) => ({
      outputs: { ...s.outputs, [m.channel]: output },
      // A screen back to the kiosk has no self-service report any more.
      reports: output === "kiosk" ? { ...s.reports, [m.channel]: null } : s.reports,
    }));
  });
}
