import { afterEach, describe, expect, it, vi } from "vitest";
import { createStore } from "../../src/shared/state_store";

interface Counter {
  count: number;
  label: string;
  items: number[];
}

const initial = (): Counter => ({ count: 0, label: "a", items: [] });

describe("state store", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("merges a patch or a function of the state, and keeps what it was given apart from the caller's object", () => {
    const start = initial();
    const store = createStore(start);
    store.update({ count: 2 });
    store.update((s) => ({ count: s.count + 1, label: "b" }));
    expect(store.get()).toEqual({ count: 3, label: "b", items: [] });
    expect(start.count).toBe(0);
  });

  it("tells listeners in the order they subscribed, with the state now and the one before", () => {
    const store = createStore(initial());
    const heard: string[] = [];
    store.subscribe((s, before) => heard.push(`first ${before.count}->${s.count}`));
    store.subscribe((s, before) => heard.push(`second ${before.count}->${s.count}`));
    store.update({ count: 1 });
    expect(heard).toEqual(["first 0->1", "second 0->1"]);
  });

  it.each([
    ["the same number", { count: 0 }],
    ["the same text", { label: "a" }],
    ["an empty patch", {}],
  ])("tells nobody and keeps the same state for %s", (_name, patch) => {
    const store = createStore(initial());
    const before = store.get();
    const listener = vi.fn();
    store.subscribe(listener);
    store.update(patch);
    expect(listener).not.toHaveBeenCalled();
    expect(store.get()).toBe(before);
  });

  it("takes an equal but new object for a change: members compare by identity", () => {
    const store = createStore(initial());
    const listener = vi.fn();
    store.subscribe(listener);
    store.update({ items: [] });
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("stops telling a listener once it unsubscribes, even in the middle of a round", () => {
    const store = createStore(initial());
    const heard: string[] = [];
    let leaveSecond = () => undefined as void;
    const leaveFirst = store.subscribe(() => {
      heard.push("first");
      leaveSecond();
    });
    leaveSecond = store.subscribe(() => heard.push("second"));
    store.update({ count: 1 });
    leaveFirst();
    store.update({ count: 2 });
    expect(heard).toEqual(["first"]);
  });

  it("tells a listener that joins during a round from the next change on", () => {
    const store = createStore(initial());
    const late = vi.fn();
    const leave = store.subscribe(() => {
      store.subscribe(late);
      leave();
    });
    store.update({ count: 1 });
    expect(late).not.toHaveBeenCalled();
    store.update({ count: 2 });
    expect(late).toHaveBeenCalledTimes(1);
  });

  it("applies a listener's own update at once and tells it after the current round, in order", () => {
    const store = createStore(initial());
    const heard: string[] = [];
    store.subscribe((s, before) => {
      heard.push(`first ${before.count}->${s.count}`);
      if (s.count === 1) {
        store.update({ count: 2 });
        heard.push(`first reads ${store.get().count}`);
      }
    });
    store.subscribe((s, before) => heard.push(`second ${before.count}->${s.count}`));
    store.update({ count: 1 });
    expect(heard).toEqual(["first 0->1", "first reads 2", "second 0->1", "first 1->2", "second 1->2"]);
  });

  it("keeps telling the other listeners when one fails, and says so", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createStore(initial());
    const after = vi.fn();
    store.subscribe(() => {
      throw new Error("broken view");
    });
    store.subscribe(after);
    store.update({ count: 1 });
    store.update({ count: 2 });
    expect(after).toHaveBeenCalledTimes(2);
    expect(logged).toHaveBeenCalledTimes(2);
  });
});
