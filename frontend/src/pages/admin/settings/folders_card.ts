//! Where the service keeps everything, read-only: every folder of the library, the four watched
//! folders with whether the service watches each one now (a missing or unreadable folder is
//! retried, and says so here meanwhile), the port and the radio's level under an announcement.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { textOf } from "../shell/language";

export type WatchedKind = "videos" | "backgrounds" | "audio" | "radio";

export interface FolderSettings {
  paths: Record<string, string>;
  watched_folders?: { kind: WatchedKind; path: string; watched: boolean }[];
  radio_announcement_duck_level?: number;
  network: { port: number };
}

/** The library's folders in the order people look for them; those the service does not name are left out. */
const PATH_KEYS = [
  "database_url",
  "media_dir",
  "thumbnails_dir",
  "backgrounds_dir",
  "audio_dir",
  "radio_dir",
  "radio_covers_dir",
  "radio_announcements_dir",
  "branding_dir",
  "logs_dir",
] as const;

export function foldersCard(): { node: HTMLElement; show(s: FolderSettings): void } {
  const list = el("dl", { class: "network folders" });
  const node = el("section", { class: "card", "aria-labelledby": "set-folders" }, textOf("h3", "settings.folders", { id: "set-folders" }), list);
  const row = (term: Node, ...value: (Node | string)[]) => [el("dt", {}, term), el("dd", { class: "path" }, ...value)];
  return {
    node,
    show(s) {
      const rows: Node[] = [];
      rows.push(...row(textOf("span", "settings.port"), String(s.network.port)));
      if (s.radio_announcement_duck_level !== undefined)
        rows.push(...row(textOf("span", "settings.duck_level"), t("settings.duck_level_value", { percent: s.radio_announcement_duck_level })));
      for (const key of PATH_KEYS) {
        if (s.paths[key]) rows.push(...row(textOf("span", `settings.path.${key}`), s.paths[key]));
      }
      for (const folder of s.watched_folders ?? []) {
        const state = el("span", { class: folder.watched ? "watch-state on" : "watch-state off" }, t(folder.watched ? "settings.watched_on" : "settings.watched_off"));
        rows.push(...row(textOf("span", `settings.watch.${folder.kind}`), folder.path, " ", state));
      }
      list.replaceChildren(...rows);
    },
  };
}
