import { describe, expect, it } from "vitest";
import { createKioskStore, feedKioskStore } from "../../src/pages/kiosk/kiosk_state";
import { createRadioStore, feedRadioStore } from "../../src/pages/radio/radio_state";
import { type RemoteState, createRemoteStore, feedRemoteStore, outputsFrom, shownPartChanged } from "../../src/pages/remote/remote_state";
import { PlaybackSocket } from "../../src/shared/playback_socket";
import type { CinemaState, RadioState } from "../../src/shared/protocol";
import { FakeSocket, ManualTimers } from "./support/fake_socket";

/** The real socket client over a connection the test speaks through. */
function connected() {
  const fake = new FakeSocket();
  const socket = new PlaybackSocket({ url: "ws://service/ws/playback", createSocket: () => fake, timers: new ManualTimers() });
  socket.start();
  fake.open();
  return { socket, receive: (message: object) => fake.receive(message) };
}

// The feeds pass the broadcast state on as it came: its content does not matter to them.
const cinemaData = (position: number) => ({ state: "playing", position_seconds: position }) as CinemaState;
const radioData = (position: number) => ({ state: "playing", position_seconds: position }) as RadioState;

describe("kiosk store", () => {
  it("takes its channel's broadcasts, a position tick as a move of the state alone", () => {
    const { socket, receive } = connected();
    const store = createKioskStore();
    feedKioskStore(store, socket, "network");
    const first = store.get().change;
    expect(first.cause).toBe("sync");

    receive({ event: "state_change", channel: "cable", cause: "load", data: cinemaData(1) });
    receive({ event: "state_change", channel: "radio", cause: "radio_seek", data: radioData(2) });
    expect(store.get().playback).toBeNull();

    receive({ event: "state_change", channel: "network", cause: "position_tick", data: cinemaData(3) });
    expect(store.get().playback?.position_seconds).toBe(3);
    expect(store.get().change).toBe(first);

    receive({ event: "state_change", channel: "network", cause: "load", data: cinemaData(0), play_intro: true });
    expect(store.get().change).toEqual({ cause: "load", playIntro: true });
    expect(store.get().playback?.position_seconds).toBe(0);
  });

  it("takes the same cause twice as two changes, so the player acts on each", () => {
    const { socket, receive } = connected();
    const store = createKioskStore();
    feedKioskStore(store, socket, "cable");
    const causes: string[] = [];
    store.subscribe((s, before) => {
      if (s.change !== before.change) causes.push(s.change.cause);
    });
    receive({ event: "state_change", channel: "cable", cause: "seek", data: cinemaData(10) });
    receive({ event: "state_change", channel: "cable", cause: "position_tick", data: cinemaData(11) });
    receive({ event: "state_change", channel: "cable", cause: "seek", data: cinemaData(10) });
    expect(causes).toEqual(["seek", "seek"]);
  });
});

describe("radio player store", () => {
  it("takes the radio's broadcasts only, a position tick as a move of the state alone", () => {
    const { socket, receive } = connected();
    const store = createRadioStore();
    feedRadioStore(store, socket);
    const first = store.get().change;

    receive({ event: "state_change", channel: "cable", cause: "play", data: cinemaData(1) });
    expect(store.get().playback).toBeNull();

    receive({ event: "state_change", channel: "radio", cause: "radio_position_tick", data: radioData(4) });
    expect(store.get().playback?.position_seconds).toBe(4);
    expect(store.get().change).toBe(first);

    receive({ event: "state_change", channel: "radio", cause: "radio_next_track", data: radioData(0) });
    expect(store.get().change).toEqual({ cause: "radio_next_track" });
    expect(store.get().change).not.toBe(first);
  });
});

describe("remote store", () => {
  function fed() {
    const { socket, receive } = connected();
    const store = createRemoteStore();
    const heard: string[] = [];
    store.subscribe(() => heard.push("store moved"));
    feedRemoteStore(store, socket, (channel, stamp) => heard.push(`${channel} echoed ${stamp}`));
    return { store, receive, heard };
  }

  it("keeps each channel's broadcast apart, and hears the echoed stamp before the store moves", () => {
    const { store, receive, heard } = fed();
    receive({ event: "state_change", channel: "network", cause: "play", data: cinemaData(5), client_ts: 42 });
    receive({ event: "state_change", channel: "radio", cause: "radio_position_tick", data: radioData(6) });
    expect(store.get().cinema).toEqual({ cable: null, network: cinemaData(5) });
    expect(store.get().radio).toEqual(radioData(6));
    expect(heard).toEqual(["network echoed 42", "store moved", "radio echoed undefined", "store moved"]);
  });

  it("follows a self-service screen's reports until the screen is a kiosk again", () => {
    const { store, receive } = fed();
    const report = { title: "Cardio", program: null, position_seconds: 12, duration_seconds: 60, playing: true };
    receive({ event: "display_output", channel: "cable", output: "cinema" });
    receive({ event: "cinema_state", channel: "cable", data: report });
    receive({ event: "cinema_state", channel: "network", data: report });
    expect(store.get().outputs).toEqual({ cable: "cinema", network: "kiosk" });
    expect(store.get().reports).toEqual({ cable: report, network: report });

    receive({ event: "display_output", channel: "cable", output: "kiosk" });
    expect(store.get().outputs.cable).toBe("kiosk");
    expect(store.get().reports).toEqual({ cable: null, network: report });
  });

  it.each([
    ["no answer", null, { cable: "kiosk", network: "kiosk" }],
    ["one self-service screen", { cable: "cinema", network: "kiosk" }, { cable: "cinema", network: "kiosk" }],
    ["an unknown output", { cable: "wall", network: "cinema" }, { cable: "kiosk", network: "cinema" }],
  ])("reads the display outputs from %s", (_name, answer, expected) => {
    expect(outputsFrom(answer)).toEqual(expected);
  });

  const base = createRemoteStore().get();
  const onCable: RemoteState = { ...base, cinema: { cable: cinemaData(1), network: cinemaData(1) } };
  it.each<[string, RemoteState, RemoteState, boolean]>([
    ["the other channel's broadcast", onCable, { ...onCable, cinema: { ...onCable.cinema, network: cinemaData(2) } }, false],
    ["the radio's broadcast", onCable, { ...onCable, radio: radioData(2) }, false],
    ["the other channel's output", onCable, { ...onCable, outputs: { ...onCable.outputs, network: "cinema" } }, false],
    ["the channel's broadcast", onCable, { ...onCable, cinema: { ...onCable.cinema, cable: cinemaData(2) } }, true],
    ["the channel's output", onCable, { ...onCable, outputs: { ...onCable.outputs, cable: "cinema" } }, true],
    ["the channel's report", onCable, { ...onCable, reports: { ...onCable.reports, cable: { title: null, program: null, position_seconds: 0, duration_seconds: 0, playing: false } } }, true],
    ["another tab", onCable, { ...onCable, selected: "radio" }, true],
    ["a cinema broadcast on the radio tab", { ...onCable, selected: "radio" }, { ...onCable, selected: "radio", cinema: { ...onCable.cinema, cable: cinemaData(2) } }, false],
    ["the radio's broadcast on the radio tab", { ...onCable, selected: "radio" }, { ...onCable, selected: "radio", radio: radioData(3) }, true],
  ])("repaints the panel on view, or not, after %s", (_name, before, now, repaint) => {
    expect(shownPartChanged(now, before)).toBe(repaint);
  });
});
