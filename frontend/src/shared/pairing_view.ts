//! The pairing form of a phone or a screen that the service does not know yet: a 6-digit code
//! from the administration (or from the address a QR code opened) and, optionally, a name.
import "./pairing.css";
import { addressWithoutPair, pairCodeInAddress, pairDevice, pairingCodeFrom } from "./access";
import { el } from "./dom";
import { messageOf } from "./http";
import { t } from "./i18n";
import { showStudioLook } from "./screen_shell";

export async function showPairing(kind: "remote" | "screen"): Promise<void> {
  await showStudioLook();
  const code = el("input", {
    id: "pair-code", name: "code", type: "text", inputmode: "numeric", autocomplete: "one-time-code",
    maxlength: 9, required: true, "aria-describedby": "pair-message", spellcheck: "false",
  });
  const name = el("input", { id: "pair-name", name: "name", type: "text", autocomplete: "off", maxlength: 100 });
  const submit = el("button", { type: "submit", class: "pair-submit" }, t("pair.submit"));
  const message = el("p", { id: "pair-message", class: "pair-message", role: "alert" });
  const form = el(
    "form",
    { class: "pair-form", novalidate: true },
    el("label", { class: "pair-field", for: "pair-code" }, t("pair.code")),
    code,
    el("label", { class: "pair-field", for: "pair-name" }, t("pair.name")),
    name,
    submit,
    message,
  );
  const main = el(
    "main",
    { class: "pairing", "aria-labelledby": "pair-title" },
    el("img", { class: "brand-logo pair-logo", alt: "Zorvel", src: "/brand/logo.svg" }),
    el("h1", { id: "pair-title" }, t("pair.title")),
    el("p", { class: "pair-help" }, t(kind === "remote" ? "pair.remote_help" : "pair.screen_help")),
    form,
    kind === "remote" ? el("p", {}, el("a", { class: "pair-link", href: "/" }, t("pair.manager_link"))) : null,
  );
  document.body.className = "pairing-page";
  document.body.replaceChildren(main);

  const pair = async () => {
    const typed = pairingCodeFrom(code.value);
    if (!typed) {
      message.textContent = t("pair.code_invalid");
      code.setAttribute("aria-invalid", "true");
      code.focus();
      return;
    }
    code.removeAttribute("aria-invalid");
    submit.disabled = true;
    message.textContent = t("pair.pairing");
    try {
      // An empty name keeps the one the administration gave with the code.
      await pairDevice(typed, name.value.trim());
      // The device cookie counts from the next load: the page starts afresh as a paired device.
      location.replace(addressWithoutPair(location.href));
    } catch (error) {
      message.textContent = messageOf(error);
      submit.disabled = false;
      code.focus();
      code.select();
    }
  };
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    void pair();
  });

  const given = pairCodeInAddress(location.search);
  if (given) {
    // Opened from the QR code: the code is in the address, the pairing needs no typing.
    code.value = given;
    await pair();
  } else {
    code.focus();
  }
}
