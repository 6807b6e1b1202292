//! The one confirmation dialog of the administration: a question, and for the operations that
//! cannot be undone a phrase to type, checked as the service checks it.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";

export interface ConfirmOptions {
  title: string;
  message: string;
  /** The action button's text ("Supprimer", "Restaurer"). */
  action: string;
  /** A phrase the person must type before the action is offered (e.g. REINITIALISER). */
  phrase?: string;
}

/** How the service compares a typed phrase: blanks around, case and the accent on É do not matter. */
export function phraseMatches(typed: string, phrase: string): boolean {
  return typed.trim().toUpperCase().replace(/É/g, "E") === phrase;
}

/** Opens a modal dialog; resolves with the phrase typed (or "" without one) or null when cancelled. */
export function confirmAction(o: ConfirmOptions): Promise<string | null> {
  const titleId = `confirm-title-${Math.random().toString(36).slice(2)}`;
  const dialog = el("dialog", { class: "confirm-dialog", "aria-labelledby": titleId });
  const input = o.phrase
    ? el("input", { type: "text", autocomplete: "off", spellcheck: "false", "aria-label": t("confirm.type_phrase", { phrase: o.phrase }) })
    : null;
  const ok = el("button", { type: "submit", class: "button danger", value: "ok" }, o.action);
  const cancel = el("button", { type: "button", class: "button" }, t("common.cancel"));
  const form = el(
    "form",
    { method: "dialog" },
    el("h2", { id: titleId }, o.title),
    el("p", {}, o.message),
    input && el("label", { class: "field" }, el("span", {}, t("confirm.type_phrase", { phrase: o.phrase ?? "" })), input),
    el("div", { class: "button-row" }, cancel, ok),
  );
  dialog.append(form);
  document.body.append(dialog);
  const update = () => {
    ok.disabled = !!input && !phraseMatches(input.value, o.phrase ?? "");
  };
  input?.addEventListener("input", update);
  update();
  return new Promise((resolve) => {
    let answer: string | null = null;
    form.addEventListener("submit", (e) => {
      if (ok.disabled) {
        e.preventDefault();
        return;
      }
      answer = input ? input.value : "";
    });
    cancel.addEventListener("click", () => dialog.close());
    dialog.addEventListener("close", () => {
      dialog.remove();
      resolve(answer);
    });
    dialog.showModal();
    (input ?? cancel).focus();
  });
}
