//! Pairing a coach's phone or a screen: the manager names the device (and, for a screen, the page
//! it opens), the service gives a one-use code, and the page shows it big with its countdown and
//! a QR code of the address that pairs the device without typing.
import { type PairingCode, createPairingCode } from "../../../shared/access";
import { el } from "../../../shared/dom";
import { getJson, messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { textOf } from "../shell/language";
import { type PairingTarget, SCREEN_TARGETS, type ScreenTarget, codeDeadline, countdown, pairingAddress, pairingOrigin, targetLabel } from "./pairing_address";
import { qrCode } from "./qr_code";

/** While a code is on show the devices list is read again now and then, so the new one appears. */
const DEVICES_EVERY_TICKS = 5;

export function pairingPanel(onTick: () => void): HTMLElement {
  const phone = textOf("button", "access.pair_phone", { type: "button", class: "button", "aria-expanded": "false", "aria-controls": "pair-request" });
  const screen = textOf("button", "access.pair_screen", { type: "button", class: "button", "aria-expanded": "false", "aria-controls": "pair-request" });
  const request = el("div", { id: "pair-request", class: "pair-request", hidden: true });
  const result = el("div", { class: "pair-result", hidden: true });
  let timer: ReturnType<typeof setInterval> | null = null;

  const stopCountdown = () => {
    if (timer) clearInterval(timer);
    timer = null;
  };
  const close = () => {
    stopCountdown();
    request.hidden = true;
    result.hidden = true;
    phone.setAttribute("aria-expanded", "false");
    screen.setAttribute("aria-expanded", "false");
  };

  const showCode = async (code: PairingCode, target: PairingTarget) => {
    const settings = await getJson<{ network?: { local_ip: string | null; port: number } }>("/api/settings").catch(() => null);
    const address = pairingAddress(pairingOrigin(location, settings?.network ?? null), target, code.code);
    const deadline = codeDeadline(code.expires_at, Date.now());
    // Read digit by digit, as it is typed: a screen reader would say "123456" as one number.
    const digits = el("p", { class: "pair-digits" },
      el("span", { class: "visually-hidden" }, `${t("access.code_label")} : ${code.code.split("").join(" ")}`),
      el("span", { class: "pair-code", "aria-hidden": "true" }, code.code));
    const left = el("p", { class: "pair-countdown", role: "timer" });
    const qr = el("figure", { class: "pair-qr" }, qrCode(address, t("access.qr_label", { address })), el("figcaption", { class: "url" }, address));
    const done = textOf("button", "access.done", { type: "button", class: "button accent" });
    done.addEventListener("click", () => {
      close();
      onTick();
      (target === "remote" ? phone : screen).focus();
    });
    const heading = el("h4", { tabindex: -1 }, t("access.code_for", { name: code.name }));
    result.replaceChildren(heading, textOf("p", "access.code_help", { class: "help" }), digits, left, qr, el("div", { class: "button-row start" }, done));
    request.hidden = true;
    result.hidden = false;
    heading.focus();
    let ticks = 0;
    const tick = () => {
      const c = countdown(deadline, Date.now());
      left.textContent = c.expired ? t("access.code_expired") : t("access.code_expires", { time: c.text });
      digits.classList.toggle("expired", c.expired);
      qr.hidden = c.expired;
      if (c.expired || !result.isConnected) stopCountdown();
      if (++ticks % DEVICES_EVERY_TICKS === 0 || c.expired) onTick();
    };
    stopCountdown();
    tick();
    timer = setInterval(tick, 1000);
  };

  const open = (role: "coach" | "screen") => {
    close();
    (role === "coach" ? phone : screen).setAttribute("aria-expanded", "true");
    const name = el("input", { id: "pair-device-name", type: "text", autocomplete: "off", maxlength: 100, required: true });
    const page = el("select", { id: "pair-device-page" }, ...SCREEN_TARGETS.map((target) => el("option", { value: target }, t(targetLabel(target)))));
    const error = el("p", { class: "form-error", role: "alert" });
    const submit = textOf("button", "access.create_code", { type: "submit", class: "button accent" });
    const form = el(
      "form",
      { class: "pair-request-form", novalidate: true },
      el("h4", {}, t(role === "coach" ? "access.pair_phone" : "access.pair_screen")),
      textOf("p", role === "coach" ? "access.pair_phone_help" : "access.pair_screen_help", { class: "help" }),
      el("label", { class: "field", for: "pair-device-name" }, textOf("span", "access.device_name"), name),
      role === "screen" ? el("label", { class: "field", for: "pair-device-page" }, textOf("span", "access.screen_page"), page) : null,
      error,
      el("div", { class: "button-row start" }, textOf("button", "common.cancel", { type: "button", class: "button", "data-action": "cancel" }), submit),
    );
    form.querySelector<HTMLButtonElement>('[data-action="cancel"]')!.addEventListener("click", () => {
      close();
      (role === "coach" ? phone : screen).focus();
    });
    form.addEventListener("submit", async (e) => {
      e.preventDefault();
      const chosen = name.value.trim();
      if (!chosen) {
        error.textContent = t("access.name_required");
        name.setAttribute("aria-invalid", "true");
        name.focus();
        return;
      }
      submit.disabled = true;
      error.textContent = "";
      try {
        const code = await createPairingCode(role, chosen);
        await showCode(code, role === "coach" ? "remote" : (page.value as ScreenTarget));
      } catch (failure) {
        error.textContent = messageOf(failure);
      } finally {
        submit.disabled = false;
      }
    });
    request.replaceChildren(form);
    request.hidden = false;
    name.focus();
  };
  phone.addEventListener("click", () => open("coach"));
  screen.addEventListener("click", () => open("screen"));
  return el("div", { class: "pairing-panel" }, el("div", { class: "button-row start" }, phone, screen), request, result);
}
