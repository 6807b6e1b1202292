//! The remote control: the studio staff run both screens and the radio from a phone. The page
//! follows the states the service broadcasts and sends commands; it holds no state of its own
//! beyond the guesses that make a command show at once (see optimistic.ts).
import "../../shared/base.css";
import "./remote.css";
import { byId } from "../../shared/dom";
import { getJson } from "../../shared/http";
import { thumbnailName } from "../../shared/library_api";
import { thumbnail } from "../../shared/media_urls";
import type { DisplayOutput } from "../../shared/display_output";
import { type CinemaChannel, type CinemaReport, type Channel, isRadioChange } from "../../shared/protocol";
import { startScreen } from "../../shared/screen_shell";
import { CinemaPanel } from "./cinema_panel";
import { Commander } from "./commander";
import { Launcher } from "./launcher";
import { rejectionText } from "./now_playing";
import { RadioPanel } from "./radio_panel";
import { Notice } from "./widgets";

const shell = startScreen({});
const socket = shell.socket;
const notice = new Notice(byId("notice"), byId("notice-text"), byId("notice-close"));

let selected: Channel = "cable";
const outputs: Record<CinemaChannel, DisplayOutput> = { cable: "kiosk", network: "kiosk" };
const reports: Record<CinemaChannel, CinemaReport | null> = { cable: null, network: null };

const commander = new Commander(socket, notice, () => repaint());
const launcher = new Launcher((command, params) => {
  if (selected !== "radio") commander.toCinema(selected, command, params);
});
const backgroundArt = (id: number | null | undefined) => {
  const b = id ? launcher.backgrounds.all.find((x) => x.id === id) : undefined;
  const name = thumbnailName(b?.thumbnail_path);
  return name ? thumbnail(name) : null;
};
const cinema = new CinemaPanel(commander, notice, backgroundArt);
const radio = new RadioPanel(commander);

function repaint(): void {
  if (selected === "radio") {
    radio.show(commander.radio.view());
  } else {
    cinema.show({ channel: selected, state: commander.cinema[selected].view(), selfService: outputs[selected] === "cinema", report: reports[selected] });
  }
}

// Tabs: one per channel, arrow keys move between them (the usual tablist keyboard).
const tabs = [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')];
function select(channel: Channel, focus = false): void {
  selected = channel;
  for (const tab of tabs) {
    const on = tab.dataset.channel === channel;
    tab.setAttribute("aria-selected", String(on));
    tab.tabIndex = on ? 0 : -1;
    if (on && focus) tab.focus();
  }
  byId("panel-radio").hidden = channel !== "radio";
  const panel = byId("panel-cinema");
  panel.hidden = channel === "radio";
  panel.setAttribute("aria-labelledby", `tab-${channel === "radio" ? "cable" : channel}`);
  repaint();
}
tabs.forEach((tab, i) => {
  tab.addEventListener("click", () => select(tab.dataset.channel as Channel));
  tab.addEventListener("keydown", (ev) => {
    const step = ev.key === "ArrowRight" ? 1 : ev.key === "ArrowLeft" ? -1 : 0;
    const to = ev.key === "Home" ? 0 : ev.key === "End" ? tabs.length - 1 : step ? (i + step + tabs.length) % tabs.length : -1;
    if (to < 0) return;
    ev.preventDefault();
    select(tabs[to].dataset.channel as Channel, true);
  });
});

socket.on("state_change", (m) => {
  if (isRadioChange(m)) commander.radio.confirm(m.data, m.client_ts);
  else {
    commander.cinema[m.channel].confirm(m.data, m.client_ts);
    // A schedule may have cut a class short; the offer to resume follows launches and stops.
    if (m.channel === selected && (m.cause === "load" || m.cause === "stop")) void cinema.refreshInterrupted();
  }
  if (m.channel === selected) repaint();
});
socket.on("command_rejected", (m) => notice.show(rejectionText(m.reason, m.command, m.channel)));
socket.on("cinema_state", (m) => {
  reports[m.channel] = m.data;
  if (m.channel === selected) repaint();
});
socket.on("display_output", (m) => {
  outputs[m.channel] = m.output === "cinema" ? "cinema" : "kiosk";
  if (outputs[m.channel] === "kiosk") reports[m.channel] = null;
  repaint();
});
socket.onStatus(({ connected }) => {
  if (!connected) return;
  // Whatever changed while the page was cut off is read again.
  getJson<Record<CinemaChannel, DisplayOutput>>("/api/settings/display-output").then(
    (o) => {
      outputs.cable = o?.cable === "cinema" ? "cinema" : "kiosk";
      outputs.network = o?.network === "cinema" ? "cinema" : "kiosk";
      repaint();
    },
    () => undefined,
  );
  void launcher.refresh().then(() => {
    cinema.setBackgrounds(launcher.backgrounds.all);
    repaint();
  });
  void radio.refresh();
  void cinema.refreshInterrupted();
});
shell.onAppearance(() => {
  launcher.render();
  cinema.relabel();
  radio.relabel();
  repaint();
});

// A schedule held back by coach mode leaves its offer without changing any state: look now and then.
setInterval(() => {
  if (document.visibilityState === "visible" && selected !== "radio") void cinema.refreshInterrupted();
}, 30_000);

launcher.choose("videos");
select("cable");
