//! What every library list shares: a row with its picture, its title (always as text), a line of
//! details and its actions, and a form that edits a few text fields of a row in place.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { formatClock } from "../../../shared/media_urls";

/** A length in a list; nothing when the media has none (a still picture). */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return "";
  return formatClock(Math.round(seconds));
}

export function details(...parts: (string | null | undefined)[]): string {
  return parts.filter((p) => p && p.trim()).join(" · ");
}

export interface RowParts {
  title: string;
  detail?: string;
  picture?: string | null;
  actions: HTMLElement[];
  extra?: HTMLElement[];
}

export function libraryRow(p: RowParts): HTMLLIElement {
  const picture = p.picture === undefined ? null : p.picture ? el("img", { class: "thumb", src: p.picture, alt: "", loading: "lazy" }) : el("span", { class: "thumb thumb-empty", "aria-hidden": "true" });
  return el(
    "li",
    { class: "library-row" },
    picture,
    el("div", { class: "row-text" }, el("span", { class: "row-title" }, p.title), p.detail ? el("span", { class: "row-detail" }, p.detail) : null),
    el("div", { class: "row-actions" }, ...p.actions),
    ...(p.extra ?? []),
  );
}

/** A small button named for what it does to which row ("Supprimer « Yoga »"). */
export function rowButton(text: string, name: string, action: () => void, kind = ""): HTMLButtonElement {
  const b = el("button", { type: "button", class: `button small ${kind}`, "aria-label": `${text} « ${name} »` }, text);
  b.addEventListener("click", action);
  return b;
}

export interface EditField {
  name: string;
  label: string;
  value: string | null;
  required?: boolean;
  /** Choices: a select instead of a text field; "" is the empty choice. */
  options?: { value: string; text: string }[];
}

/** A form over a row: resolves with the values on save; the caller saves them and closes. */
export function editForm(fields: EditField[], save: (values: Record<string, string>) => Promise<void>, close: () => void): HTMLFormElement {
  const inputs = fields.map((f) => {
    if (f.options) {
      const select = el("select", { name: f.name }, ...f.options.map((o) => el("option", { value: o.value, selected: o.value === (f.value ?? "") }, o.text)));
      return el("label", { class: "field" }, el("span", {}, f.label), select);
    }
    return el("label", { class: "field" }, el("span", {}, f.label), el("input", { type: "text", name: f.name, value: f.value ?? "", required: !!f.required, autocomplete: "off" }));
  });
  const submit = el("button", { type: "submit", class: "button accent" }, t("common.save"));
  const cancel = el("button", { type: "button", class: "button" }, t("common.cancel"));
  const form = el("form", { class: "edit-form" }, ...inputs, el("div", { class: "button-row" }, cancel, submit));
  cancel.addEventListener("click", close);
  form.addEventListener("keydown", (e) => {
    if (e.key === "Escape") close();
  });
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    const values: Record<string, string> = {};
    for (const f of fields) values[f.name] = String((form.elements.namedItem(f.name) as HTMLInputElement | HTMLSelectElement).value);
    submit.disabled = true;
    save(values).finally(() => (submit.disabled = false));
  });
  queueMicrotask(() => form.querySelector<HTMLElement>("input, select")?.focus());
  return form;
}

/** "" for an emptied field: the service keeps null for "no program". */
export const orNull = (v: string | undefined) => (v && v.trim() ? v.trim() : null);
