//! The one client of /ws/playback: reconnects by itself, identifies kiosks, answers pings and
//! tells the page when the service it talks to was restarted.
import type { Channel, MessageOf, ServerEvent, ServerMessage } from "./protocol";

export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface KioskIdentity {
  channel: Channel;
  clientId: string;
}

export interface ConnectionStatus {
  connected: boolean;
  /** True on the first boot_id after a reconnection to a service that has restarted meanwhile. */
  bootChanged: boolean;
}

export interface PlaybackSocketOptions {
  url: string;
  /** Kiosk pages identify on every connection and after "promoted_primary". */
  identity?: KioskIdentity;
  createSocket?: (url: string) => SocketLike;
  timers?: Timers;
  /** With no message at all for this long the connection is taken as dead (the service pings every 50 s). */
  silenceLimitMs?: number;
}

/** Retry delays after a lost connection: quick at first, never more than 2 s apart. */
export const RECONNECT_DELAYS_MS = [250, 500, 1000, 2000] as const;
const OPEN = 1;

type Handler = (message: ServerMessage) => void;

export class PlaybackSocket {
  private socket: SocketLike | null = null;
  private readonly handlers = new Map<ServerEvent, Set<Handler>>();
  private readonly statusHandlers = new Set<(s: ConnectionStatus) => void>();
  private readonly timers: Timers;
  private readonly createSocket: (url: string) => SocketLike;
  private attempts = 0;
  private retryTimer: unknown = null;
  private silenceTimer: unknown = null;
  private stopped = true;
  private bootId: string | null = null;
  private primary = false;

  constructor(private readonly options: PlaybackSocketOptions) {
    this.timers = options.timers ?? {
      setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
      clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
    };
    this.createSocket = options.createSocket ?? ((url) => new WebSocket(url) as unknown as SocketLike);
  }

  /** Whether this connection holds the primary role of its kiosk channel right now. */
  get isPrimary(): boolean {
    return this.primary && this.connected;
  }

  get connected(): boolean {
    return this.socket !== null && this.socket.readyState === OPEN;
  }

  on<E extends ServerEvent>(event: E, handler: (message: MessageOf<E>) => void): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler as Handler);
    return () => set!.delete(handler as Handler);
  }

  onStatus(handler: (status: ConnectionStatus) => void): () => void {
    this.statusHandlers.add(handler);
    return () => this.statusHandlers.delete(handler);
  }

  /** Sends a command; answers false (and sends nothing) while disconnected. */
  send(command: string, params: Record<string, unknown> = {}): boolean {
    if (!this.connected) return false;
    this.socket!.send(JSON.stringify({ command, params }));
    return true;
  }

  start(): void {
    if (!this.stopped) return;
    this.stopped = false;
    this.connect();
  }

  stop(): void {
    this.stopped = true;
    this.clearTimer("retryTimer");
    this.clearTimer("silenceTimer");
    const s = this.socket;
    this.socket = null;
    if (s) {
      s.onclose = s.onmessage = s.onerror = s.onopen = null;
      s.close();
    }
  }

  private connect(): void {
    this.retryTimer = null;
    if (this.stopped) return;
    let socket: SocketLike;
    try {
      socket = this.createSocket(this.options.url);
    } catch {
      this.scheduleRetry();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      this.attempts = 0;
      this.armSilenceWatch();
      this.identify();
    };
    socket.onmessage = (ev) => this.receive(ev.data);
    socket.onerror = () => {
      /* the close that follows schedules the retry */
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.primary = false;
      this.clearTimer("silenceTimer");
      this.emitStatus({ connected: false, bootChanged: false });
      this.scheduleRetry();
    };
  }

  private identify(): void {
    const id = this.options.identity;
    if (id) this.send("identify", { role: "kiosk", channel: id.channel, client_id: id.clientId });
  }

  private receive(data: unknown): void {
    this.armSilenceWatch();
    let message: ServerMessage;
    try {
      message = JSON.parse(String(data)) as ServerMessage;
    } catch {
      return;
    }
    if (!message || typeof message !== "object" || typeof message.event !== "string") return;
    switch (message.event) {
      case "ping":
        this.send("pong");
        break;
      case "promoted_primary":
        this.identify();
        break;
      case "kiosk_role":
        this.primary = message.is_primary === true;
        break;
      case "boot_id": {
        const changed = this.bootId !== null && this.bootId !== message.boot_id;
        this.bootId = message.boot_id;
        this.emitStatus({ connected: true, bootChanged: changed });
        break;
      }
    }
    const set = this.handlers.get(message.event);
    if (set) for (const h of [...set]) h(message);
  }

  private emitStatus(status: ConnectionStatus): void {
    for (const h of [...this.statusHandlers]) h(status);
  }

  private scheduleRetry(): void {
    if (this.stopped || this.retryTimer !== null) return;
    const delay = RECONNECT_DELAYS_MS[Math.min(this.attempts, RECONNECT_DELAYS_MS.length - 1)];
    this.attempts += 1;
    this.retryTimer = this.timers.setTimeout(() => this.connect(), delay);
  }

  private armSilenceWatch(): void {
    this.clearTimer("silenceTimer");
    const limit = this.options.silenceLimitMs ?? 65_000;
    this.silenceTimer = this.timers.setTimeout(() => {
      this.silenceTimer = null;
      // A cut network can leave the socket open forever without an error: start afresh.
      const s = this.socket;
      if (s) {
        s.close();
        s.onclose?.({});
      }
    }, limit);
  }

  private clearTimer(which: "retryTimer" | "silenceTimer"): void {
    if (this[which] !== null) this.timers.clearTimeout(this[which]);
    this[which] = null;
  }
}

/** The address of /ws/playback on the service that served the page. */
export function playbackSocketUrl(location: { protocol: string; host: string }): string {
  return `${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/ws/playback`;
}
