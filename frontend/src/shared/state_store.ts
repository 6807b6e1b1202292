//! The one place a page keeps its state: the socket and the person's actions write into it, and
//! what is drawn or played follows from it through its listeners.

/** Called after each change with the state now and the state just before it. */
export type StateListener<S> = (state: Readonly<S>, previous: Readonly<S>) => void;

/** Members to change, or a function of the current state that names them. */
export type StatePatch<S> = Partial<S> | ((state: Readonly<S>) => Partial<S>);

export interface StateStore<S extends object> {
  get(): Readonly<S>;
  /**
   * Merges `patch` over the state. A member counts as changed only when it is not the same value
   * (Object.is), so listeners compare members by identity and are not called when nothing moved.
   */
  update(patch: StatePatch<S>): void;
  /** Listeners hear changes in the order they subscribed; the answer unsubscribes. */
  subscribe(listener: StateListener<S>): () => void;
}

export function createStore<S extends object>(initial: S): StateStore<S> {
  let state: Readonly<S> = { ...initial };
  const listeners: StateListener<S>[] = [];
  // A listener may itself update the store (a player counting its launches): that change is
  // applied at once but told after the current round, so that every listener hears every change
  // in the order it happened, each with the state that came just before it.
  const queue: [Readonly<S>, Readonly<S>][] = [];
  let telling = false;

  const tell = () => {
    telling = true;
    try {
      for (let next = queue.shift(); next; next = queue.shift()) {
        const [now, before] = next;
        for (const listener of [...listeners]) {
          // One left during this round hears no more of it.
          if (!listeners.includes(listener)) continue;
          try {
            listener(now, before);
          } catch (error) {
            // A screen nobody watches: one failing view must not keep the others from following.
            console.error("state listener failed", error);
          }
        }
      }
    } finally {
      telling = false;
    }
  };

  return {
    get: () => state,
    update(patch) {
      const changes = typeof patch === "function" ? patch(state) : patch;
      const moved = (Object.keys(changes) as (keyof S)[]).filter((key) => !Object.is(state[key], changes[key]));
      if (!moved.length) return;
      const before = state;
      state = { ...state, ...changes };
      queue.push([state, before]);
      if (!telling) tell();
    },
    subscribe(listener) {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
  };
}
