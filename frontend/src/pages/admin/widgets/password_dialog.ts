//! A small modal that asks for the studio's password and hands it to `submit`: a refusal (wrong
//! password, too many tries) is shown in the dialog, which stays open for another try.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";

export interface PasswordDialogOptions {
  title: string;
  message: string;
  /** The submit button's text. */
  action: string;
  /** Called with the typed password; its rejection is shown and the dialog stays open. */
  submit(password: string): Promise<unknown>;
}

/** Resolves true once `submit` succeeded, false when the person cancelled. */
export function askPassword(o: PasswordDialogOptions): Promise<boolean> {
  const id = Math.random().toString(36).slice(2);
  const dialog = el("dialog", { class: "confirm-dialog password-dialog", "aria-labelledby": `pw-title-${id}` });
  const input = el("input", { id: `pw-input-${id}`, type: "password", autocomplete: "current-password", required: true });
  const error = el("p", { class: "form-error", role: "alert" });
  const ok = el("button", { type: "submit", class: "button accent" }, o.action);
  const cancel = el("button", { type: "button", class: "button" }, t("common.cancel"));
  const form = el(
    "form",
    {},
    el("h2", { id: `pw-title-${id}` }, o.title),
    el("p", {}, o.message),
    el("label", { class: "field", for: `pw-input-${id}` }, el("span", {}, t("access.password")), input),
    error,
    el("div", { class: "button-row" }, cancel, ok),
  );
  dialog.append(form);
  document.body.append(dialog);
  return new Promise((resolve) => {
    let done = false;
    form.addEventListener("submit", async (e) => {
      e.preventDefault();
      if (!input.value) {
        input.focus();
        return;
      }
      ok.disabled = true;
      error.textContent = "";
      try {
        await o.submit(input.value);
        done = true;
        dialog.close();
      } catch (failure) {
        error.textContent = messageOf(failure);
        input.select();
        input.focus();
      } finally {
        ok.disabled = false;
      }
    });
    cancel.addEventListener("click", () => dialog.close());
    dialog.addEventListener("close", () => {
      dialog.remove();
      resolve(done);
    });
    dialog.showModal();
    input.focus();
  });
}
