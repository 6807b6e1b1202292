//! The panel of one cinema channel (the tabs "cable" and "network" share it): what plays, the
//! transport, volume and speed, the coach controls of an audio course, and the class that a
//! schedule interrupted.
import { byId, el, setText } from "../../shared/dom";
import { requestJson, messageOf } from "../../shared/http";
import { t } from "../../shared/i18n";
import type { BackgroundRecord } from "../../shared/library_api";
import { formatClock } from "../../shared/media_urls";
import type { CinemaChannel, CinemaReport, CinemaState } from "../../shared/protocol";
import type { Commander } from "./commander";
import { type BackgroundArt, cinemaNow, cinemaTransport, selfServiceNow, selfServiceTransport } from "./now_playing";
import { enableTransport, fillNowCard, paintNow } from "./now_card";
import { FollowingSlider, type Notice, type TransportKey, transportBar } from "./widgets";

export interface CinemaView {
  channel: CinemaChannel;
  state: CinemaState | null;
  selfService: boolean;
  report: CinemaReport | null;
}

interface Interrupted {
  cause: string | null;
  title: string | null;
  position_seconds: number | null;
}

export class CinemaPanel {
  private view: CinemaView = { channel: "cable", state: null, selfService: false, report: null };
  private readonly buttons: Record<TransportKey, HTMLButtonElement>;
  private readonly seek: FollowingSlider;
  private readonly volume: FollowingSlider;
  private readonly speed = byId<HTMLSelectElement>("c-speed");
  private readonly timer = byId<HTMLInputElement>("coach-timer");
  private readonly backgroundSelect = byId<HTMLSelectElement>("coach-background");
  private trackKey = "";
  private backgroundsKey = "";
  private backgrounds: readonly BackgroundRecord[] = [];

  constructor(private readonly commander: Commander, private readonly notice: Notice, private readonly backgroundArt: BackgroundArt) {
    const send = (command: string, params = {}) => commander.toCinema(this.view.channel, command, params);
    this.buttons = transportBar(fillNowCard(byId("c-now"), "c"), (key) => this.press(key));
    this.seek = new FollowingSlider(byId<HTMLInputElement>("c-seek"), (value, final) => {
      if (!final) return;
      if (this.view.selfService) send("cinema_command", { action: "seek", position_seconds: value });
      else send("seek", { position_seconds: value });
    });
    this.volume = new FollowingSlider(byId<HTMLInputElement>("c-volume"), (value) => send("volume", { volume: value }));
    this.speed.addEventListener("change", () => send("speed", { speed: Number(this.speed.value) }));
    byId("c-skip").addEventListener("click", () => send("skip_waiting"));
    byId("coach-restart").addEventListener("click", () => send("audio_restart_track"));
    document.querySelectorAll<HTMLInputElement>('input[name="chain"]').forEach((radio) =>
      radio.addEventListener("change", () => send("audio_set_chain_mode", { mode: radio.value })),
    );
    this.timer.addEventListener("change", () => {
      const seconds = Math.trunc(Number(this.timer.value));
      if (Number.isFinite(seconds) && seconds >= 1) send("audio_set_chain_timer", { seconds });
    });
    this.backgroundSelect.addEventListener("change", () => send("audio_set_background", { background_id: Number(this.backgroundSelect.value) || null }));
    byId("c-resume").addEventListener("click", () => void this.interrupted("POST", "/resume"));
    byId("c-dismiss").addEventListener("click", () => void this.interrupted("DELETE", ""));
  }

  show(view: CinemaView): void {
    const channelChanged = view.channel !== this.view.channel;
    this.view = view;
    if (channelChanged) void this.refreshInterrupted();
    this.render();
  }

  setBackgrounds(list: readonly BackgroundRecord[]): void {
    this.backgrounds = list;
    this.render();
  }

  render(): void {
    const { state, selfService, report } = this.view;
    if (!state) return;
    const now = selfService ? selfServiceNow(report) : cinemaNow(state, this.backgroundArt);
    paintNow("c", now, this.seek);
    const transport = selfService ? selfServiceTransport(report) : cinemaTransport(state);
    const enabled = { previous: !!transport.previous, play: !!transport.play, pause: !!transport.pause, stop: !!transport.stop, next: !!transport.next };
    enableTransport(this.buttons, enabled, now.playing);
    this.seek.input.disabled = !transport.seek;
    this.volume.show(state.volume);
    this.volume.input.disabled = selfService;
    this.speed.disabled = selfService;
    if (document.activeElement !== this.speed) this.speed.value = String(closestSpeed(state.speed));
    byId("c-skip").hidden = selfService || state.state !== "playlist_waiting";
    this.renderCoach(selfService ? null : state);
  }

  private press(key: TransportKey): void {
    const { channel, state, selfService } = this.view;
    if (selfService) {
      if (key === "play" || key === "pause" || key === "stop") this.commander.toCinema(channel, "cinema_command", { action: key });
      return;
    }
    const command = state ? cinemaTransport(state)[key] : null;
    if (command) this.commander.toCinema(channel, command);
  }

  private renderCoach(state: CinemaState | null): void {
    const section = byId("coach");
    section.hidden = !state || state.state !== "coach_mode";
    if (!state || section.hidden) return;
    const tracks = state.audio_tracks ?? [];
    const key = tracks.map((tr) => tr.id).join(",");
    const list = byId("coach-tracks");
    if (key !== this.trackKey) {
      this.trackKey = key;
      list.replaceChildren(
        ...tracks.map((tr, index) => {
          const b = el("button", { type: "button", class: "track-button" },
            el("span", { class: "track-number" }, String(tr.number ?? index + 1)),
            el("span", { class: "track-name" }, tr.title),
            el("span", { class: "track-time" }, tr.duration_seconds ? formatClock(tr.duration_seconds) : ""));
          b.addEventListener("click", () => this.commander.toCinema(this.view.channel, "audio_jump_to_track", { index }));
          return el("li", {}, b);
        }),
      );
    }
    [...list.querySelectorAll("button")].forEach((b, i) => {
      if (i === state.audio_track_index) b.setAttribute("aria-current", "true");
      else b.removeAttribute("aria-current");
    });
    let wait = "";
    if (state.audio_chain_wait_remaining !== null) wait = t("remote.coach.wait", { seconds: Math.ceil(state.audio_chain_wait_remaining) });
    else if (!state.audio_playing && state.audio_track_index !== null && state.audio_track_index === tracks.length - 1) wait = t("remote.coach.ended");
    else if (!state.audio_playing && state.audio_chain_mode === "manual") wait = t("remote.coach.waiting_hand");
    setText(byId("coach-wait"), wait);
    document.querySelectorAll<HTMLInputElement>('input[name="chain"]').forEach((r) => (r.checked = r.value === state.audio_chain_mode));
    if (document.activeElement !== this.timer) this.timer.value = String(state.audio_chain_timer_seconds);
    byId("coach-timer-field").hidden = state.audio_chain_mode !== "timer";
    this.renderBackgroundChoice(state.current_background?.id ?? null);
  }

  private renderBackgroundChoice(current: number | null): void {
    const key = `${this.backgrounds.map((b) => `${b.id}:${b.title}`).join("|")}#${current}`;
    if (key === this.backgroundsKey) return;
    this.backgroundsKey = key;
    const options = [el("option", { value: "" }, t("remote.coach.no_background")), ...this.backgrounds.map((b) => el("option", { value: String(b.id) }, b.title))];
    // The background shown may have left the library: it stays a choice under its own name.
    if (current !== null && !this.backgrounds.some((b) => b.id === current)) {
      options.push(el("option", { value: String(current) }, this.view.state?.current_background?.title || `#${current}`));
    }
    this.backgroundSelect.replaceChildren(...options);
    this.backgroundSelect.value = current === null ? "" : String(current);
  }

  /** Forgets the painted lists so that a language change repaints their words. */
  relabel(): void {
    this.backgroundsKey = "";
    void this.refreshInterrupted();
    this.render();
  }

  async refreshInterrupted(): Promise<void> {
    const channel = this.view.channel;
    const card = byId("c-interrupted");
    let row: Interrupted | null = null;
    try {
      row = await requestJson<Interrupted | null>(`/api/playback/interrupted?channel=${channel}`);
    } catch {
      row = null; // only an offer: without an answer there is nothing to offer
    }
    if (channel !== this.view.channel) return;
    card.hidden = !row;
    if (!row) return;
    const title = row.title ?? t("remote.interrupted.unknown");
    setText(
      byId("c-interrupted-text"),
      row.cause === "coach_priority" ? t("remote.interrupted.coach", { title }) : t("remote.interrupted.schedule", { title, time: formatClock(row.position_seconds ?? 0) }),
    );
  }

  private async interrupted(method: "POST" | "DELETE", suffix: string): Promise<void> {
    try {
      await requestJson(`/api/playback/interrupted${suffix}?channel=${this.view.channel}`, { method });
    } catch (error) {
      this.notice.show(messageOf(error));
    }
    await this.refreshInterrupted();
  }
}

const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2];
function closestSpeed(speed: number): number {
  return SPEEDS.reduce((best, s) => (Math.abs(s - speed) < Math.abs(best - speed) ? s : best), 1);
}
