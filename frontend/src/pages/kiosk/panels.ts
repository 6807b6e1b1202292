//! The kiosk's text panels: the waiting screen with the schedule's next class, the one between
//! two classes, and the audio course.
import { byId, el, setText, showImage } from "../../shared/dom";
import { t } from "../../shared/i18n";
import { formatClock, thumbnail } from "../../shared/media_urls";
import { type NextClass, countdownWords, startWords } from "./next_class";
import type { Scene } from "./scene";

/** The waiting screen: the next class when the schedule has one, else the plain words. */
export function renderNextClass(next: NextClass | null): void {
  byId("idle-text").hidden = next !== null;
  byId("idle-next").hidden = next === null;
  if (!next) return;
  setText(byId("idle-next-title"), next.title ?? t("kiosk.next_class"));
  setText(byId("idle-next-program"), next.program ?? "");
  showImage(byId<HTMLImageElement>("idle-next-thumb"), next.thumbnail);
  renderNextClassTime(next, Date.now());
}

/** The start time and, in the last hour, the countdown: once a second while the screen waits. */
export function renderNextClassTime(next: NextClass | null, nowMs: number): void {
  if (!next) return;
  const at = Date.parse(next.runAt);
  setText(byId("idle-next-when"), startWords(at, nowMs, document.documentElement.lang));
  const countdown = countdownWords(at, nowMs);
  const node = byId("idle-next-countdown");
  node.hidden = countdown === null;
  setText(node, countdown ?? "");
}

export function renderBetween(scene: Extract<Scene, { kind: "between" }>): void {
  const next = scene.next;
  setText(byId("next-title"), next ? next.title : t("kiosk.playlist_end"));
  setText(byId("next-program"), next?.program ?? "");
  showImage(byId<HTMLImageElement>("next-thumb"), next?.thumbnail_url ? thumbnail(next.thumbnail_url) : null);
  const remaining = Math.max(0, Math.ceil(scene.remaining ?? 0));
  setText(byId("next-countdown"), t("kiosk.starts_in", { seconds: remaining }));
}

export function renderAudioPanel(scene: Extract<Scene, { kind: "audio" }>, cause: string): void {
  setText(byId("course-title"), scene.course.title);
  let status = "";
  if (scene.index !== null && scene.tracks.length) status = t("kiosk.track_of", { current: scene.index + 1, total: scene.tracks.length });
  if (scene.chainWait !== null && scene.chainWait > 0 && !scene.playing) status = t("kiosk.chain_wait", { seconds: Math.ceil(scene.chainWait) });
  else if (cause === "audio_course_ended") status = t("kiosk.course_ended");
  else if (!scene.playing) status = `${status} · ${t("kiosk.track_paused")}`;
  setText(byId("course-status"), status);

  const list = byId("track-list");
  const items = scene.tracks.map((track, i) =>
    el(
      "li",
      { class: i === scene.index ? "current" : i < (scene.index ?? 0) ? "done" : "", "aria-current": i === scene.index ? "true" : null },
      el("span", { class: "track-number" }, String(track.number ?? i + 1)),
      el("span", { class: "track-title" }, track.title),
    ),
  );
  list.replaceChildren(...items);
  list.querySelector(".current")?.scrollIntoView({ block: "nearest" });
}

/** Where the current track is, for the coach at the far end of the room: elapsed, then remaining. */
export function renderTrackTime(position: number | null, duration: number | null): void {
  const known = position !== null && duration !== null && duration > 0;
  byId("course-progress").hidden = !known;
  if (!known) {
    setText(byId("course-clock"), "");
    return;
  }
  const at = Math.min(Math.max(position, 0), duration);
  byId("course-progress-fill").style.width = `${(at / duration) * 100}%`;
  setText(byId("course-clock"), t("kiosk.track_time", { position: formatClock(at), remaining: formatClock(duration - at) }));
}
