//! The kiosk's client identifier, kept in local storage so that a reload keeps the primary role.
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function randomId(): string {
  const c = globalThis.crypto;
  if (c && "randomUUID" in c) return c.randomUUID();
  return `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

export function persistentClientId(store: KeyValueStore | null, key: string): string {
  try {
    const known = store?.getItem(key);
    if (known) return known;
    const id = randomId();
    store?.setItem(key, id);
    return id;
  } catch {
    // Storage refused (private mode, full disk): the page still works, only a reload loses the role.
    return randomId();
  }
}
