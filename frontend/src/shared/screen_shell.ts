//! What the screen pages (kiosk, cinema, radio) share around their player: the socket, the
//! look that follows the settings, the connection banner, "force_reload" and the move between
//! /kiosk and /cinema on "display_output".
import { accessView, readAccess } from "./access";
import { type Appearance, DEFAULT_APPEARANCE, logoUrl, mergeAppearance } from "./appearance";
import { type DisplayOutput, type ScreenPage, screenMove } from "./display_output";
import { getJson } from "./http";
import { setLanguage, t } from "./i18n";
import { type KioskIdentity, PlaybackSocket, playbackSocketUrl } from "./playback_socket";
import type { CinemaChannel } from "./protocol";

export interface ScreenShell {
  readonly socket: PlaybackSocket;
  appearance(): Appearance;
  /** Called after every change of the look, and once when the settings first arrive. */
  onAppearance(handler: (a: Appearance) => void): void;
}

export interface ScreenOptions {
  identity?: KioskIdentity;
  /** For the two channel screens: follow the display output of the channel. */
  screen?: { page: ScreenPage; channel: CinemaChannel };
  /** For the screens (kiosk, cinema, radio): a device whose pairing ends shows its pairing form again. */
  pairedScreen?: boolean;
}

const BANNER_DELAY_MS = 1500;

/** The studio's theme and language for a page that runs no socket (a login, a pairing form).
 *  A caller the service does not know yet may not read the settings: the defaults stay then. */
export async function showStudioLook(): Promise<void> {
  let look = DEFAULT_APPEARANCE;
  try {
    look = mergeAppearance(look, await getJson<Record<string, unknown>>("/api/settings"));
  } catch {
    // refused or unreachable: the default look is the one to show
  }
  document.documentElement.dataset.theme = look.theme;
  setLanguage(look.language);
}

export function startScreen(options: ScreenOptions): ScreenShell {
  let appearance = DEFAULT_APPEARANCE;
  let logoVersion = 0;
  const handlers: ((a: Appearance) => void)[] = [];
  const socket = new PlaybackSocket({ url: playbackSocketUrl(location), identity: options.identity });

  const apply = (next: Appearance) => {
    appearance = next;
    document.documentElement.dataset.theme = next.theme;
    setLanguage(next.language);
    const src = logoUrl(next, logoVersion);
    document.querySelectorAll<HTMLImageElement>("img.brand-logo").forEach((img) => {
      if (img.getAttribute("src") !== src) img.src = src;
    });
    for (const h of handlers) h(next);
  };

  // Reads run on the service's workers and may answer out of order: only the latest counts, and
  // a "settings_change" outdates every read still on its way (it may have been served before it).
  let readsIssued = 0;
  const readSettings = () => {
    const mine = ++readsIssued;
    return getJson<Record<string, unknown>>("/api/settings").then(
      (s) => mine === readsIssued && apply(mergeAppearance(appearance, s)),
      () => mine === readsIssued && apply(appearance), // not reachable yet, or an older service: the defaults stay
    );
  };

  const moveTo = (output: unknown) => {
    if (!options.screen) return;
    const target = screenMove(options.screen.page, options.screen.channel, output);
    if (target) location.assign(target);
  };
  const readDisplayOutput = () => {
    if (!options.screen) return;
    const channel = options.screen.channel;
    getJson<Record<CinemaChannel, DisplayOutput>>("/api/settings/display-output").then(
      (outputs) => moveTo(outputs?.[channel]),
      () => undefined,
    );
  };

  socket.on("settings_change", (m) => {
    readsIssued += 1;
    if ("has_custom_logo" in m || "active_logo" in m) logoVersion += 1;
    apply(mergeAppearance(appearance, m));
  });
  socket.on("force_reload", () => location.reload());
  // A revoked screen finds out when a report is refused, or when it reconnects; nobody stands by
  // an unattended screen to reload it, so it goes back to its pairing form by itself.
  const checkStillPaired = () => {
    if (!options.pairedScreen) return;
    readAccess().then((s) => accessView("screen", s) === "pair" && location.reload(), () => undefined);
  };
  socket.on("command_rejected", (m) => {
    if (m.reason === "not_authenticated") checkStillPaired();
  });
  socket.on("display_output", (m) => {
    if (options.screen && m.channel === options.screen.channel) moveTo(m.output);
  });

  const banner = document.createElement("div");
  banner.className = "connection-banner";
  banner.setAttribute("role", "status");
  banner.hidden = true;
  document.body.append(banner);
  let bannerTimer: ReturnType<typeof setTimeout> | null = null;
  socket.onStatus(({ connected }) => {
    // Says on the page whether the service is heard now: styles may follow it, and whoever drives
    // the screen (a test, a remote check) knows when a command will reach it.
    document.documentElement.dataset.connection = connected ? "open" : "lost";
    if (connected) {
      if (bannerTimer) clearTimeout(bannerTimer);
      bannerTimer = null;
      banner.hidden = true;
      // Whatever changed while the page was cut off is read again.
      void readSettings();
      readDisplayOutput();
      checkStillPaired();
    } else if (!bannerTimer && banner.hidden) {
      bannerTimer = setTimeout(() => {
        bannerTimer = null;
        banner.textContent = t("connection.lost");
        banner.hidden = false;
      }, BANNER_DELAY_MS);
    }
  });

  apply(appearance);
  void readSettings();
  readDisplayOutput();
  socket.start();

  return {
    socket,
    appearance: () => appearance,
    onAppearance: (h) => {
      handlers.push(h);
    },
  };
}
