//! The remote control: the studio staff run both screens and the radio from a phone. The page
//! follows the states the service broadcasts (its store, remote_state.ts) and sends commands; it
//! holds no state of its own beyond the tab on view and the guesses that make a command show at
//! once (see optimistic.ts).
import "../../shared/base.css";
import "./remote.css";
import { byId } from "../../shared/dom";
import { getJson } from "../../shared/http";
import { thumbnailName } from "../../shared/library_api";
import { thumbnail } from "../../shared/media_urls";
import type { DisplayOutput } from "../../shared/display_output";
import { type Channel, type CinemaChannel, isRadioChange } from "../../shared/protocol";
import { startScreen } from "../../shared/screen_shell";
import { CinemaPanel } from "./cinema_panel";
import { Commander } from "./commander";
import { Launcher } from "./launcher";
import { rejectionText } from "./now_playing";
import { RadioPanel } from "./radio_panel";
import { createRemoteStore, feedRemoteStore, outputsFrom, shownPartChanged } from "./remote_state";
import { Notice } from "./widgets";

const shell = startScreen({});
const socket = shell.socket;
const notice = new Notice(byId("notice"), byId("notice-text"), byId("notice-close"));

const store = createRemoteStore();

const commander = new Commander(socket, notice, () => repaint());
const launcher = new Launcher((command, params) => {
  const selected = store.get().selected;
  if (selected !== "radio") commander.toCinema(selected, command, params);
});
const backgroundArt = (id: number | null | undefined) => {
  const b = id ? launcher.backgrounds.all.find((x) => x.id === id) : undefined;
  const name = thumbnailName(b?.thumbnail_path);
  return name ? thumbnail(name) : null;
};
const cinema = new CinemaPanel(commander, notice, backgroundArt);
const radio = new RadioPanel(commander);

/** Paints the panel on view: the store's state with the guesses still pending over it. */
function repaint(): void {
  const { selected, radio: radioState, cinema: cinemaStates, outputs, reports } = store.get();
  if (selected === "radio") {
    radio.show(commander.radio.view(radioState));
  } else {
    cinema.show({ channel: selected, state: commander.cinema[selected].view(cinemaStates[selected]), selfService: outputs[selected] === "cinema", report: reports[selected] });
  }
}

// Tabs: one per channel, arrow keys move between them (the usual tablist keyboard).
const tabs = [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')];
function paintTabs(channel: Channel): void {
  for (const tab of tabs) {
    const on = tab.dataset.channel === channel;
    tab.setAttribute("aria-selected", String(on));
    tab.tabIndex = on ? 0 : -1;
  }
  byId("panel-radio").hidden = channel !== "radio";
  const panel = byId("panel-cinema");
  panel.hidden = channel === "radio";
  panel.setAttribute("aria-labelledby", `tab-${channel === "radio" ? "cable" : channel}`);
}
function select(channel: Channel, focus = false): void {
  const before = store.get().selected;
  store.update({ selected: channel });
  if (focus) tabs.find((tab) => tab.dataset.channel === channel)?.focus();
  // Opening the launcher or the radio's lists reads them again: the library may have grown.
  if ((before === "radio") !== (channel === "radio")) readLists(channel === "radio" ? "radio" : "launcher");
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

// The page follows the store: the tabs, and the panel on view when what it shows has moved.
store.subscribe((s, before) => {
  if (s.selected !== before.selected) paintTabs(s.selected);
  if (shownPartChanged(s, before)) repaint();
});
feedRemoteStore(store, socket, (channel, stamp) => commander.settle(channel, stamp));
socket.on("state_change", (m) => {
  // A schedule may have cut a class short; the offer to resume follows launches and stops.
  if (!isRadioChange(m) && m.channel === store.get().selected && (m.cause === "load" || m.cause === "stop")) void cinema.refreshInterrupted();
});
socket.on("command_rejected", (m) => notice.show(rejectionText(m.reason, m.command, m.channel)));
socket.on("update_refused", (m) => notice.show(m.message));
/**
 * Reads the library's lists again. The service tells no page when the library changes (an
 * import in the administration, a file dropped in a watched folder, a course made on another
 * page), so the remote reads them each time people may look for something new in them.
 */
function readLists(which: "launcher" | "radio" | "all"): void {
  if (which !== "radio") {
    void launcher.refresh().then(() => {
      cinema.setBackgrounds(launcher.backgrounds.all);
      repaint();
    });
  }
  if (which !== "launcher") void radio.refresh();
}
socket.onStatus(({ connected }) => {
  if (!connected) return;
  // Whatever changed while the page was cut off is read again.
  getJson<Record<CinemaChannel, DisplayOutput>>("/api/settings/display-output").then(
    (o) => store.update({ outputs: outputsFrom(o) }),
    () => undefined,
  );
  readLists("all");
  void cinema.refreshInterrupted();
});
// A phone put away and taken out again: its lists are as old as the moment it went to sleep.
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible") readLists(store.get().selected === "radio" ? "radio" : "launcher");
});
shell.onAppearance(() => {
  launcher.render();
  cinema.relabel();
  radio.relabel();
  repaint();
});

// A schedule held back by coach mode leaves its offer without changing any state: look now and then.
setInterval(() => {
  if (document.visibilityState === "visible" && store.get().selected !== "radio") void cinema.refreshInterrupted();
}, 30_000);

launcher.choose("videos");
paintTabs(store.get().selected);
repaint();
