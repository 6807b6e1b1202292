//! A list put in order by hand: drag a row by its handle (mouse, pen or finger: pointer events,
//! because native drag and drop does nothing on a tablet), or with the keyboard (arrow keys on the
//! handle, or the move buttons). The new order is handed over once the move is finished.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { dropIndex, moveItem } from "./reorder";

export interface SortableOptions<T> {
  label: string;
  /** The row's visible content. */
  content(item: T): HTMLElement;
  /** The row's name for the move controls and announcements. */
  name(item: T): string;
  /** Called with the whole new order after each finished move; a rejection puts the old order
   *  back (saying why is the caller's part). */
  changed(order: T[]): Promise<void>;
}

export class SortableList<T> {
  readonly node: HTMLOListElement;
  private readonly live: HTMLElement;
  private items: T[] = [];

  constructor(private readonly o: SortableOptions<T>) {
    this.node = el("ol", { class: "sortable", "aria-label": o.label });
    this.live = el("p", { class: "visually-hidden", role: "status" });
  }

  get element(): HTMLElement {
    return el("div", { class: "sortable-wrap" }, this.node, this.live);
  }

  set(items: T[]): void {
    this.items = [...items];
    this.render();
  }

  private render(focusIndex?: number): void {
    this.node.replaceChildren(...this.items.map((item, index) => this.row(item, index)));
    if (focusIndex !== undefined) this.node.querySelectorAll<HTMLElement>(".drag-handle")[focusIndex]?.focus();
  }

  private row(item: T, index: number): HTMLLIElement {
    const name = this.o.name(item);
    const handle = el("button", { type: "button", class: "drag-handle", "aria-label": t("sort.handle", { name }) }, "⋮⋮");
    const up = el("button", { type: "button", class: "button small", "aria-label": t("sort.up", { name }), disabled: index === 0 }, "↑");
    const down = el("button", { type: "button", class: "button small", "aria-label": t("sort.down", { name }), disabled: index === this.items.length - 1 }, "↓");
    up.addEventListener("click", () => void this.move(index, index - 1, ".button-up"));
    down.addEventListener("click", () => void this.move(index, index + 1, ".button-down"));
    up.classList.add("button-up");
    down.classList.add("button-down");
    handle.addEventListener("keydown", (e) => {
      if (e.key === "ArrowUp" && index > 0) void this.move(index, index - 1);
      else if (e.key === "ArrowDown" && index < this.items.length - 1) void this.move(index, index + 1);
      else return;
      e.preventDefault();
    });
    const li = el("li", { class: "sortable-row" }, handle, this.o.content(item), el("span", { class: "row-buttons" }, up, down));
    this.dragWith(handle, li, index);
    return li;
  }

  /** Follows the pointer from the handle; the row moves among the others and the order is kept on release. */
  private dragWith(handle: HTMLElement, li: HTMLLIElement, from: number): void {
    handle.addEventListener("pointerdown", (down) => {
      if (down.button !== 0) return;
      down.preventDefault();
      li.classList.add("dragging");
      let target = from;
      const others = () => [...this.node.children].filter((c) => c !== li) as HTMLElement[];
      const onMove = (e: PointerEvent) => {
        const rows = others();
        target = dropIndex(rows.map((r) => { const b = r.getBoundingClientRect(); return b.top + b.height / 2; }), e.clientY);
        const before = rows[target] ?? null;
        if (li.nextElementSibling !== before) this.node.insertBefore(li, before);
      };
      const onUp = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        window.removeEventListener("pointercancel", onUp);
        li.classList.remove("dragging");
        if (target !== from) void this.move(from, target);
        else this.render();
      };
      // Listened on the window: the row moves in the document while it is dragged, and the
      // pointer may leave the handle or the list.
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", onUp);
    });
  }

  private async move(from: number, to: number, refocus = ".drag-handle"): Promise<void> {
    const before = this.items;
    this.items = moveItem(this.items, from, to);
    this.render();
    this.node.querySelectorAll<HTMLElement>(refocus)[Math.max(0, Math.min(to, this.items.length - 1))]?.focus();
    const moved = this.items[Math.max(0, Math.min(to, this.items.length - 1))];
    this.live.textContent = t("sort.moved", { name: this.o.name(moved), position: this.items.indexOf(moved) + 1, count: this.items.length });
    try {
      await this.o.changed(this.items);
    } catch {
      this.items = before;
      this.render();
    }
  }
}
