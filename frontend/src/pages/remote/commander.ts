//! Every command of the remote leaves through here: stamped, aimed at its channel, its expected
//! effect shown at once, and a word to the person when it could not be sent.
import { t } from "../../shared/i18n";
import type { PlaybackSocket } from "../../shared/playback_socket";
import type { Channel, CinemaChannel, CinemaState, RadioState } from "../../shared/protocol";
import { Optimistic, cinemaGuess, radioGuess, stamper } from "./optimistic";
import type { Notice } from "./widgets";

export type Params = Record<string, unknown>;

export class Commander {
  readonly cinema: Record<CinemaChannel, Optimistic<CinemaState>> = { cable: new Optimistic(), network: new Optimistic() };
  readonly radio = new Optimistic<RadioState>();
  private readonly stamp = stamper();
  private expiry: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly socket: PlaybackSocket, private readonly notice: Notice, private readonly repaint: () => void) {}

  toCinema(channel: CinemaChannel, command: string, params: Params = {}): void {
    const guess = cinemaGuess(command, params);
    this.send(command, { ...params, channel }, guess ? (ts) => this.cinema[channel].guess(ts, guess) : null);
  }

  toRadio(command: string, params: Params = {}): void {
    const guess = radioGuess(command, params);
    this.send(command, { ...params, channel: "radio" }, guess ? (ts) => this.radio.guess(ts, guess) : null);
  }

  /** A broadcast of `channel` echoed `stamp`: the guesses of that command and older ones are done. */
  settle(channel: Channel, stamp: unknown): void {
    (channel === "radio" ? this.radio : this.cinema[channel]).settle(stamp);
  }

  private send(command: string, params: Params, remember: ((ts: number) => void) | null): void {
    const client_ts = this.stamp();
    if (!this.socket.send(command, { ...params, client_ts })) {
      this.notice.show(t("remote.not_sent"));
      return;
    }
    this.notice.hide();
    if (!remember) return;
    remember(client_ts);
    this.repaint();
    this.armExpiry();
  }

  /** Repaints when the oldest guess runs out, so an ignored command visibly falls back. */
  private armExpiry(): void {
    if (this.expiry) return;
    const times = [this.cinema.cable, this.cinema.network, this.radio].map((o) => o.nextExpiry()).filter((x): x is number => x !== null);
    if (!times.length) return;
    this.expiry = setTimeout(() => {
      this.expiry = null;
      this.repaint();
      this.armExpiry();
    }, Math.max(50, Math.min(...times) - Date.now() + 20));
  }
}
