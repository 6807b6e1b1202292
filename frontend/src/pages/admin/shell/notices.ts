//! The administration's notices: news in a status line that fades, failures in an alert that stays
//! until it is closed (a failure read by nobody would be a failure lost).
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";

const STATUS_VISIBLE_MS = 6000;

export function noticeArea(): { node: HTMLElement; notify(text: string, kind: "status" | "alert"): void } {
  const status = el("p", { class: "notice notice-status", role: "status" });
  const alertText = el("p", {});
  const close = el("button", { type: "button", class: "button small", "data-i18n": "common.close" }, t("common.close"));
  const alert = el("div", { class: "notice notice-alert", role: "alert", hidden: true }, alertText, close);
  close.addEventListener("click", () => (alert.hidden = true));
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    node: el("div", { class: "notices" }, status, alert),
    notify(text, kind) {
      if (kind === "alert") {
        alertText.textContent = text;
        alert.hidden = false;
        return;
      }
      status.textContent = text;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => (status.textContent = ""), STATUS_VISIBLE_MS);
    },
  };
}
