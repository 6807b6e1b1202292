//! A place to drop or choose files, with one row per upload: its progress bar while it is sent,
//! its failure in words and a retry that needs no new choice of the file (the browser keeps it).
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { type MessageKey, t } from "../../../shared/i18n";
import { sendForm } from "./upload_transfer";

export interface UploadRequest {
  /** What the row is called: the file name, or a course title for several files. */
  name: string;
  url: string;
  form(): FormData;
}

/** The form of an upload of one file, in the field "file" that every upload route reads. */
export function fileForm(file: File): FormData {
  const form = new FormData();
  form.append("file", file, file.name);
  return form;
}

export interface UploadAreaOptions {
  label: MessageKey;
  accept: string;
  multiple: boolean;
  /** Turns the files chosen or dropped into requests; [] when nothing can be sent (it says why
   *  itself, or the person declined a confirmation). */
  requests(files: File[]): UploadRequest[] | Promise<UploadRequest[]>;
  /** After the service accepted one request (its answer, e.g. the import job id). */
  accepted?(answer: unknown): void;
  /** Fields shown above the drop place (title of an audio course...). */
  fields?: HTMLElement[];
}

type RowState = "waiting" | "sending" | "sent" | "failed";

class UploadRow {
  readonly node: HTMLLIElement;
  private readonly bar: HTMLProgressElement;
  private readonly status: HTMLElement;
  private readonly retry: HTMLButtonElement;
  private readonly remove: HTMLButtonElement;
  state: RowState = "waiting";

  constructor(readonly request: UploadRequest, onRetry: () => void, onRemove: () => void) {
    this.bar = el("progress", { max: 100, "aria-label": t("upload.progress", { name: request.name }) });
    this.status = el("span", { class: "upload-status" });
    this.retry = el("button", { type: "button", class: "button small", hidden: true }, t("upload.retry"));
    this.retry.setAttribute("aria-label", t("upload.retry_named", { name: request.name }));
    this.remove = el("button", { type: "button", class: "button small", hidden: true }, t("upload.remove"));
    this.remove.setAttribute("aria-label", t("upload.remove_named", { name: request.name }));
    this.retry.addEventListener("click", onRetry);
    this.remove.addEventListener("click", onRemove);
    this.node = el("li", { class: "upload-row" }, el("span", { class: "upload-name" }, request.name), this.bar, this.status, this.retry, this.remove);
    this.show("waiting");
  }

  show(state: RowState, detail = ""): void {
    this.state = state;
    this.node.dataset.state = state;
    if (state === "waiting") this.bar.value = 0;
    if (state === "sent") this.bar.value = 100;
    if (state === "waiting" || state === "failed") this.bar.removeAttribute("value");
    this.status.textContent = state === "failed" ? detail : t(`upload.state.${state}`);
    this.status.setAttribute("role", state === "failed" ? "alert" : "status");
    this.retry.hidden = state !== "failed";
    this.remove.hidden = state === "sending" || state === "waiting";
  }

  progress(share: number): void {
    this.bar.value = Math.round(share * 100);
  }
}

/** Builds the drop place and its list of uploads; they are sent one after the other. */
export function uploadArea(o: UploadAreaOptions): HTMLElement {
  const input = el("input", { type: "file", accept: o.accept, multiple: o.multiple, class: "file-input" });
  const chooser = el("label", { class: "button accent file-button" }, el("span", { "data-i18n": o.label }, t(o.label)), input);
  const zone = el("div", { class: "drop-zone" }, el("p", { class: "drop-hint", "data-i18n": "upload.drop_hint" }, t("upload.drop_hint")), chooser);
  const rows = el("ul", { class: "upload-rows", "aria-label": t("upload.list", { what: t(o.label) }) });
  const queue: UploadRow[] = [];
  let busy = false;

  const pump = async () => {
    if (busy) return;
    const row = queue.find((r) => r.state === "waiting");
    if (!row) return;
    busy = true;
    row.show("sending");
    row.progress(0);
    try {
      const answer = await sendForm<unknown>(row.request.url, row.request.form(), (share) => row.progress(share)).done;
      row.show("sent");
      o.accepted?.(answer);
    } catch (error) {
      row.show("failed", messageOf(error));
    }
    busy = false;
    void pump();
  };

  const add = async (files: File[]) => {
    if (!files.length) return;
    for (const request of await o.requests(files)) {
      const row: UploadRow = new UploadRow(
        request,
        () => {
          row.show("waiting");
          void pump();
        },
        () => {
          queue.splice(queue.indexOf(row), 1);
          row.node.remove();
        },
      );
      queue.push(row);
      rows.append(row.node);
    }
    void pump();
  };

  input.addEventListener("change", () => {
    void add([...(input.files ?? [])]);
    input.value = "";
  });
  zone.addEventListener("dragover", (e) => {
    e.preventDefault();
    zone.classList.add("dragging");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("dragging"));
  zone.addEventListener("drop", (e) => {
    e.preventDefault();
    zone.classList.remove("dragging");
    const files = [...(e.dataTransfer?.files ?? [])];
    void add(o.multiple ? files : files.slice(0, 1));
  });
  return el("div", { class: "upload-area" }, ...(o.fields ?? []), zone, rows);
}
