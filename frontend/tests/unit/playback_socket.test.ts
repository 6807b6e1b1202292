import { describe, expect, it } from "vitest";
import { PlaybackSocket, RECONNECT_DELAYS_MS } from "../../src/shared/playback_socket";
import { FakeSocket, ManualTimers } from "./support/fake_socket";

function setup(identity = true) {
  const sockets: FakeSocket[] = [];
  const timers = new ManualTimers();
  const client = new PlaybackSocket({
    url: "ws://service/ws/playback",
    identity: identity ? { channel: "cable", clientId: "screen-1" } : undefined,
    createSocket: () => {
      const s = new FakeSocket();
      sockets.push(s);
      return s;
    },
    timers,
    silenceLimitMs: 65_000,
  });
  client.start();
  return { client, sockets, timers, last: () => sockets[sockets.length - 1] };
}

describe("PlaybackSocket", () => {
  it("identifies as a kiosk on connection and again after promoted_primary, with the same client_id", () => {
    const { client, last } = setup();
    last().open();
    last().receive({ event: "kiosk_role", is_primary: false });
    expect(client.isPrimary).toBe(false);
    last().receive({ event: "promoted_primary" });
    last().receive({ event: "kiosk_role", is_primary: true });
    expect(client.isPrimary).toBe(true);
    const identifies = last().sent.filter((m) => m.command === "identify");
    expect(identifies).toHaveLength(2);
    for (const m of identifies) expect(m.params).toEqual({ role: "kiosk", channel: "cable", client_id: "screen-1" });
  });

  it("does not identify a page that is not a kiosk", () => {
    const { last } = setup(false);
    last().open();
    last().receive({ event: "promoted_primary" });
    expect(last().sent).toEqual([]);
  });

  it("answers pings with pong", () => {
    const { last } = setup();
    last().open();
    last().receive({ event: "ping" });
    expect(last().sent.at(-1)).toEqual({ command: "pong", params: {} });
  });

  it("retries with backoff never longer than 2 s, forever, and identifies again on the new connection", () => {
    const { client, sockets, timers, last } = setup();
    last().open();
    last().receive({ event: "kiosk_role", is_primary: true });
    last().drop();
    expect(client.isPrimary).toBe(false);
    expect(client.send("play")).toBe(false);
    // The service stays away for a while: each attempt fails at once.
    for (let i = 0; i < 8; i++) {
      const before = sockets.length;
      timers.advance(2000);
      expect(sockets.length).toBe(before + 1);
      last().drop();
    }
    expect(Math.max(...RECONNECT_DELAYS_MS)).toBeLessThanOrEqual(2000);
    timers.advance(2000);
    last().open();
    expect(last().sent[0]).toEqual({ command: "identify", params: { role: "kiosk", channel: "cable", client_id: "screen-1" } });
    // A success resets the backoff: the next loss retries after the first delay.
    last().drop();
    const before = sockets.length;
    timers.advance(RECONNECT_DELAYS_MS[0]);
    expect(sockets.length).toBe(before + 1);
  });

  it("reports a restarted service by its new boot_id, and not a reconnection to the same one", () => {
    const { client, timers, last } = setup();
    const seen: boolean[] = [];
    client.onStatus((s) => {
      if (s.connected) seen.push(s.bootChanged);
    });
    last().open();
    last().receive({ event: "boot_id", boot_id: "a".repeat(32) });
    last().drop();
    timers.advance(2000);
    last().open();
    last().receive({ event: "boot_id", boot_id: "a".repeat(32) });
    last().drop();
    timers.advance(2000);
    last().open();
    last().receive({ event: "boot_id", boot_id: "b".repeat(32) });
    expect(seen).toEqual([false, false, true]);
  });

  it("takes a silent connection for dead and reconnects", () => {
    const { sockets, timers, last } = setup();
    last().open();
    timers.advance(64_000);
    last().receive({ event: "ping" });
    timers.advance(64_000);
    expect(sockets).toHaveLength(1);
    timers.advance(2_000 + RECONNECT_DELAYS_MS[0]);
    expect(sockets).toHaveLength(2);
  });

  it("delivers messages to their handlers and ignores frames that are not messages", () => {
    const { client, last } = setup();
    const titles: string[] = [];
    client.on("state_change", (m) => titles.push(m.cause));
    last().open();
    last().onmessage?.({ data: "not json" });
    last().onmessage?.({ data: "[1,2]" });
    last().receive({ event: "state_change", cause: "load", channel: "cable", data: {} });
    expect(titles).toEqual(["load"]);
  });

  it("stops for good", () => {
    const { client, sockets, timers, last } = setup();
    last().open();
    client.stop();
    timers.advance(10_000);
    expect(sockets).toHaveLength(1);
  });
});
