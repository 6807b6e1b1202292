//! A list read from the service and shown filtered as people type, with its loading, empty and
//! failed states in words. A long list is drawn a page at a time: "Show more" adds the next page
//! until every item is reachable. A failed read keeps the list last shown.
import { el } from "./dom";
import { messageOf } from "./http";
import { t } from "./i18n";
import { sortedByTitle } from "./sort_order";
import { matchesQuery } from "./text_search";

/** How many rows a list draws at first, and how many more each "Show more" adds. */
export const LIST_LIMIT = 60;

/** How many rows are drawn: `shown` as far as there are, never fewer than a page. */
export function visibleCount(found: number, shown: number, page = LIST_LIMIT): number {
  return Math.min(found, Math.max(page, shown));
}

export interface ListViewOptions<T> {
  list: HTMLElement;
  message: HTMLElement;
  load: () => Promise<T[]>;
  /** The fields the search looks in. */
  fields: (item: T) => (string | null | undefined)[];
  row: (item: T) => HTMLElement;
  /** Shown with no search typed; all items when absent. */
  query?: () => string;
  /** Lists that take turns in one place paint only while they are the one shown. */
  shown?: () => boolean;
  /** The text the list is sorted by (French collation); the service's order when absent. */
  sortBy?: (item: T) => string;
  /** The "Show more" button; lists that take turns in one place share one. Made and put after
   *  the list when absent. */
  more?: HTMLButtonElement;
  /** Rows per page (LIST_LIMIT when absent). */
  page?: number;
}

export function showMoreButton(): HTMLButtonElement {
  return el("button", { type: "button", class: "show-more button wide-button", "data-i18n": "list.show_more", hidden: true }, t("list.show_more"));
}

export class ListView<T> {
  private items: T[] = [];
  private state: "loading" | "ready" | "failed" = "loading";
  private failure = "";
  private loading: Promise<void> | null = null;
  /** How many rows were asked for, and for which search: a new search starts at one page. */
  private shownCount = 0;
  private shownFor = "";
  private readonly more: HTMLButtonElement;
  private readonly page: number;

  constructor(private readonly o: ListViewOptions<T>) {
    this.more = o.more ?? showMoreButton();
    this.page = o.page ?? LIST_LIMIT;
  }

  get all(): readonly T[] {
    return this.items;
  }

  reload(): Promise<void> {
    if (this.loading) return this.loading;
    this.loading = this.o.load().then(
      (items) => {
        this.items = this.o.sortBy ? sortedByTitle(items, this.o.sortBy) : items;
        this.state = "ready";
      },
      (error) => {
        // A list that was shown stays shown; the failure is said only when there is nothing.
        this.failure = messageOf(error);
        if (!this.items.length) this.state = "failed";
      },
    );
    return this.loading.finally(() => {
      this.loading = null;
      this.render();
    });
  }

  render(): void {
    if (this.o.shown && !this.o.shown()) return;
    const query = this.o.query?.() ?? "";
    if (query !== this.shownFor) {
      this.shownFor = query;
      this.shownCount = 0;
    }
    const found = this.items.filter((item) => matchesQuery(query, ...this.o.fields(item)));
    const count = visibleCount(found.length, this.shownCount, this.page);
    this.shownCount = count;
    this.o.list.replaceChildren(...found.slice(0, count).map((item) => this.o.row(item)));
    let text = "";
    if (this.state === "loading") text = t("list.loading");
    else if (this.state === "failed") text = t("list.unavailable", { reason: this.failure });
    else if (!this.items.length) text = t("list.empty");
    else if (!found.length) text = t("list.none");
    else if (found.length > count) text = t("list.showing", { shown: count, total: found.length });
    this.o.message.textContent = text;
    this.o.message.hidden = text === "";
    this.paintMore(found.length > count);
  }

  private paintMore(visible: boolean): void {
    const more = this.more;
    if (!more.isConnected && !this.o.more) {
      // Below the list and its message line, whichever of them comes last.
      const { list, message } = this.o;
      (list.compareDocumentPosition(message) & Node.DOCUMENT_POSITION_FOLLOWING ? message : list).after(more);
    }
    more.hidden = !visible;
    more.textContent = t("list.show_more");
    more.onclick = () => this.showMore();
  }

  /** Adds a page of rows; the keyboard moves on to the first row added, where reading goes on. */
  showMore(): void {
    const before = this.o.list.children.length;
    this.shownCount += this.page;
    this.render();
    const first = this.o.list.children[before] as HTMLElement | undefined;
    if (!first) return;
    const target = first.matches("button, a, [tabindex]") ? first : first.querySelector<HTMLElement>("button, a, input, select, [tabindex]");
    (target ?? first).focus();
  }
}
