//! A list read from the service and shown filtered as people type, with its loading, empty,
//! failed and "too many" states in words. A failed read keeps the list last shown.
import { messageOf } from "./http";
import { t } from "./i18n";
import { matchesQuery } from "./text_search";

export const LIST_LIMIT = 60;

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
}

export class ListView<T> {
  private items: T[] = [];
  private state: "loading" | "ready" | "failed" = "loading";
  private failure = "";
  private loading: Promise<void> | null = null;

  constructor(private readonly o: ListViewOptions<T>) {}

  get all(): readonly T[] {
    return this.items;
  }

  reload(): Promise<void> {
    if (this.loading) return this.loading;
    this.loading = this.o.load().then(
      (items) => {
        this.items = items;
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
    const found = this.items.filter((item) => matchesQuery(query, ...this.o.fields(item)));
    this.o.list.replaceChildren(...found.slice(0, LIST_LIMIT).map((item) => this.o.row(item)));
    let text = "";
    if (this.state === "loading") text = t("list.loading");
    else if (this.state === "failed") text = t("list.unavailable", { reason: this.failure });
    else if (!this.items.length) text = t("list.empty");
    else if (!found.length) text = t("list.none");
    else if (found.length > LIST_LIMIT) text = t("list.more", { count: found.length - LIST_LIMIT });
    this.o.message.textContent = text;
    this.o.message.hidden = text === "";
  }
}
