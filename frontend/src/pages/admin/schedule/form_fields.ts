//! The small form pieces both planning sections build with: labelled fields, selects filled from
//! data, buttons and the line that says what went wrong. Labels follow the language live.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { type MessageKey, t } from "../../../shared/i18n";
import { confirmAction } from "../widgets/confirm_dialog";

export interface Choice {
  value: string;
  label: string;
}

let fieldCount = 0;

/**
 * A control with its visible label, tied by id rather than by nesting: a label around a select
 * would add the chosen option to the control's name.
 */
export function field(label: MessageKey, control: HTMLElement, extraClass = ""): HTMLDivElement {
  if (!control.id) control.id = `planning-field-${++fieldCount}`;
  return el("div", { class: `field ${extraClass}`.trim() }, el("label", { for: control.id, "data-i18n": label }, t(label)), control);
}

export function textButton(label: MessageKey, onClick: () => void, className = ""): HTMLButtonElement {
  const b = el("button", { type: "button", class: className || null, "data-i18n": label }, t(label));
  b.addEventListener("click", onClick);
  return b;
}

/** A button whose visible text is short and whose accessible name says what it acts on. */
export function actionButton(text: string, name: string, onClick: () => void, className = ""): HTMLButtonElement {
  const b = el("button", { type: "button", class: className || null, "aria-label": name, title: name }, text);
  b.addEventListener("click", onClick);
  return b;
}

/** Refills a select, keeping the chosen value when it is still offered. */
export function fillSelect(select: HTMLSelectElement, choices: Choice[], keep = select.value): void {
  select.replaceChildren(...choices.map((c) => el("option", { value: c.value }, c.label)));
  if (choices.some((c) => c.value === keep)) select.value = keep;
}

/** The line under a form where a refusal is said in words; empty and silent otherwise. */
export function errorLine(): HTMLParagraphElement {
  return el("p", { class: "form-error", role: "alert" });
}

/** Asks before something that cannot be undone; true when the person confirmed. */
export async function confirmFirst(question: string): Promise<boolean> {
  return (await confirmAction({ title: t("common.delete"), message: question, action: t("common.delete") })) !== null;
}

export function whenConfirmed(question: string, then: () => unknown): void {
  void confirmFirst(question).then((ok) => {
    if (ok) void then();
  });
}

export type Notify = (text: string, kind: "status" | "alert") => void;

/** Runs a change, says it went well (when `done` is given) or why it failed; true when it went well. */
export async function perform(notify: Notify, call: () => Promise<unknown>, done?: string): Promise<boolean> {
  try {
    await call();
    if (done) notify(done, "status");
    return true;
  } catch (error) {
    notify(messageOf(error), "alert");
    return false;
  }
}
