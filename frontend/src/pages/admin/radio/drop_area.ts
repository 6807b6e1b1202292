//! A place to drop files on, beside the file inputs that do the same by keyboard.
import { el } from "../../../shared/dom";
import { type MessageKey, t } from "../../../shared/i18n";

export interface FileInputSpec {
  label: MessageKey;
  accept: string;
  multiple: boolean;
}

export function dropArea(hint: MessageKey, inputs: FileInputSpec[], take: (files: File[]) => void): HTMLElement {
  const controls = inputs.map((spec) => {
    const input = el("input", { type: "file", accept: spec.accept, multiple: spec.multiple });
    input.addEventListener("change", () => {
      if (input.files?.length) take([...input.files]);
      input.value = "";
    });
    return el("label", { class: "file-choice" }, el("span", { "data-i18n": spec.label }, t(spec.label)), input);
  });
  const area = el("div", { class: "drop-area" }, el("p", { "data-i18n": hint }, t(hint)), el("div", { class: "field-row" }, ...controls));
  area.addEventListener("dragover", (e) => {
    e.preventDefault();
    area.classList.add("over");
  });
  area.addEventListener("dragleave", () => area.classList.remove("over"));
  area.addEventListener("drop", (e) => {
    e.preventDefault();
    area.classList.remove("over");
    const files = [...(e.dataTransfer?.files ?? [])];
    if (files.length) take(files);
  });
  return area;
}
