// A WebSocket peer of /ws/playback, standing for a remote control in the tests.
import WebSocket from "ws";

export type Message = Record<string, any>;

export class Peer {
  readonly messages: Message[] = [];
  private waiters: { test: (m: Message) => boolean; done: (m: Message) => void }[] = [];
  private constructor(private readonly socket: WebSocket) {
    socket.on("message", (data) => {
      const m = JSON.parse(data.toString()) as Message;
      // Unanswered pings get a connection closed after 50 s: a long test would lose its remote.
      if (m.event === "ping") this.send("pong");
      this.messages.push(m);
      this.waiters = this.waiters.filter((w) => {
        if (!w.test(m)) return true;
        w.done(m);
        return false;
      });
    });
  }

  static async connect(origin: string): Promise<Peer> {
    const socket = new WebSocket(origin.replace(/^http/, "ws") + "/ws/playback");
    await new Promise<void>((done, fail) => {
      socket.once("open", () => done());
      socket.once("error", fail);
    });
    return new Peer(socket);
  }

  send(command: string, params: Record<string, unknown> = {}): void {
    this.socket.send(JSON.stringify({ command, params }));
  }

  /** The first message from now on (or already received, with `past`) that passes `test`. */
  next(test: (m: Message) => boolean, timeoutMs = 15_000, past = false): Promise<Message> {
    if (past) {
      const found = this.messages.find(test);
      if (found) return Promise.resolve(found);
    }
    return new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`no matching message in ${timeoutMs} ms`)), timeoutMs);
      this.waiters.push({ test, done: (m) => (clearTimeout(timer), done(m)) });
    });
  }

  close(): void {
    this.socket.close();
  }
}
