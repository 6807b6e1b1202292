//! One view of the library: a searchable list with its message line, read again on demand.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { ListView } from "../../../shared/list_view";
import { nameOf } from "../shell/language";
import type { MessageKey } from "../../../shared/i18n";

export interface LibraryView {
  node: HTMLElement;
  reload(): Promise<void>;
  render(): void;
}

export function searchableList<T>(o: {
  label: MessageKey;
  load: () => Promise<T[]>;
  fields: (item: T) => (string | null | undefined)[];
  row: (item: T, view: () => ListView<T>) => HTMLElement;
  before?: HTMLElement[];
  filters?: HTMLElement[];
  keep?: (item: T) => boolean;
  /** The text the list is sorted by, as every page sorts titles; the service's order when absent. */
  sortBy?: (item: T) => string;
}): LibraryView & { list: ListView<T> } {
  const search = el("input", { type: "search", class: "search", autocomplete: "off", ...nameOf("library.search"), placeholder: t("library.search"), "data-i18n-placeholder": "library.search" });
  const list = el("ul", { class: "library-list", ...nameOf(o.label) });
  const message = el("p", { class: "list-message", role: "status" });
  const view: ListView<T> = new ListView<T>({
    list,
    message,
    load: async () => (await o.load()).filter((item) => (o.keep ? o.keep(item) : true)),
    fields: o.fields,
    row: (item) => o.row(item, () => view),
    query: () => search.value,
    sortBy: o.sortBy,
  });
  search.addEventListener("input", () => view.render());
  const node = el("div", { class: "library-view" }, ...(o.before ?? []), el("div", { class: "list-tools" }, search, ...(o.filters ?? [])), message, list);
  return { node, list: view, reload: () => view.reload(), render: () => view.render() };
}
