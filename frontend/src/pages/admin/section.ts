//! What every section of the administration gives the page around it, and what it gets.
//! The shell (main.ts) owns the navigation, the socket and the notices; a section owns the
//! content of its own panel and nothing outside it.
import type { MessageKey } from "../../shared/i18n";
import type { PlaybackSocket } from "../../shared/playback_socket";

export type SectionId = "library" | "uploads" | "schedule" | "radio" | "settings" | "system";

export interface AdminContext {
  /** The one /ws/playback connection of the page (events such as "settings_change", "import_progress"). */
  readonly socket: PlaybackSocket;
  /** A short text for everyone: "status" for news, "alert" for a failure that needs a look. */
  notify(text: string, kind: "status" | "alert"): void;
}

export interface AdminSection {
  readonly id: SectionId;
  /** The name of the section in the navigation. */
  readonly label: MessageKey;
  /** Builds the section inside its panel, once, the first time it is shown. */
  mount(panel: HTMLElement, context: AdminContext): void;
  /** Called each time the section is shown again: a chance to read fresh data. */
  shown?(): void;
}
