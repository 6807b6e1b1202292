//! The "now playing" card that a screen and the radio share: its top part, its painting from
//! a NowPlaying, and which transport buttons are live.
import { byId, el, setText, showImage } from "../../shared/dom";
import { t } from "../../shared/i18n";
import { formatClock } from "../../shared/media_urls";
import type { NowPlaying } from "./now_playing";
import type { FollowingSlider, TransportKey } from "./widgets";

/**
 * The top of a "now playing" card, the same for a screen and the radio: picture, status, title,
 * detail line, position slider and times (ids prefixed), and the place for the transport.
 */
export function fillNowCard(card: HTMLElement, prefix: "c" | "r"): HTMLElement {
  const transport = el("div", { class: "transport" });
  card.prepend(
    el("div", { class: "art" }, el("img", { id: `${prefix}-art`, alt: "", hidden: true }), el("span", { class: "art-placeholder", "aria-hidden": "true" })),
    el("div", { class: "now-text" },
      el("p", { id: `${prefix}-status`, class: "status" }),
      el("h2", { id: `${prefix}-title`, class: "now-title" }),
      el("p", { id: `${prefix}-detail`, class: "now-detail" })),
    el("div", { class: "timeline" },
      el("input", { id: `${prefix}-seek`, type: "range", min: 0, max: 0, step: 1, value: 0, "data-i18n-label": "remote.position", "aria-label": t("remote.position") }),
      el("p", { class: "times" }, el("span", { id: `${prefix}-position` }, "0:00"), el("span", { id: `${prefix}-remaining` }))),
    transport,
  );
  return transport;
}

/** Paints the parts every "now playing" card has (the radio's too). */
export function paintNow(prefix: "c" | "r", now: NowPlaying, seek: FollowingSlider): void {
  setText(byId(`${prefix}-status`), now.status);
  setText(byId(`${prefix}-title`), now.title);
  const detail = byId(`${prefix}-detail`);
  setText(detail, now.detail ?? "");
  detail.hidden = !now.detail;
  showImage(byId<HTMLImageElement>(`${prefix}-art`), now.art);
  seek.show(now.position, now.duration ?? 0);
  setText(byId(`${prefix}-position`), formatClock(now.position));
  setText(byId(`${prefix}-remaining`), now.duration ? t("remote.remaining", { time: formatClock(Math.max(0, now.duration - now.position)) }) : "");
}

/** Greys out the buttons that would do nothing now; Play stands out while something plays. */
export function enableTransport(buttons: Record<TransportKey, HTMLButtonElement>, enabled: Record<TransportKey, boolean>, playing: boolean): void {
  for (const key of Object.keys(buttons) as TransportKey[]) buttons[key].disabled = !enabled[key];
  buttons.play.classList.toggle("current", playing && enabled.play);
}
