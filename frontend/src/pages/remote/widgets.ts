//! The remote's building blocks: transport buttons, sliders that do not fight the finger, and
//! the line of text that tells the person when a command could not be carried out.
import { el } from "../../shared/dom";
import { type MessageKey, t } from "../../shared/i18n";

export type TransportKey = "previous" | "play" | "pause" | "stop" | "next";

const ICONS: Record<TransportKey, string> = {
  previous: "M18 6v12L9 12zM6 6v12",
  play: "M7 4l13 8-13 8z",
  pause: "M8 5v14M16 5v14",
  stop: "M6 6h12v12H6z",
  next: "M6 6v12l9-6zM18 6v12",
};

const SVG = "http://www.w3.org/2000/svg";

export function icon(path: string): SVGElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  const p = document.createElementNS(SVG, "path");
  p.setAttribute("d", path);
  svg.append(p);
  return svg;
}

/** The five transport buttons, named in the active language; `press` receives which one. */
export function transportBar(container: HTMLElement, press: (key: TransportKey) => void): Record<TransportKey, HTMLButtonElement> {
  const keys: TransportKey[] = ["previous", "play", "pause", "stop", "next"];
  const buttons = {} as Record<TransportKey, HTMLButtonElement>;
  for (const key of keys) {
    const label: MessageKey = `remote.${key}`;
    const b = el("button", { type: "button", class: `icon-button ${key === "play" || key === "pause" ? "primary" : ""}`, "data-i18n-label": label, "aria-label": t(label) });
    b.append(icon(ICONS[key]));
    b.addEventListener("click", () => press(key));
    buttons[key] = b;
    container.append(b);
  }
  return buttons;
}

/**
 * A range input that follows the state but never jumps under the finger: while it is held or
 * being moved, broadcasts leave it alone. `onMove` is called while it moves (at most every
 * `everyMs`) and once more where it is let go.
 */
export class FollowingSlider {
  private held = false;
  private lastSent = 0;
  private pending: ReturnType<typeof setTimeout> | null = null;

  constructor(readonly input: HTMLInputElement, onMove: (value: number, final: boolean) => void, everyMs = 150) {
    const release = () => (this.held = false);
    input.addEventListener("pointerdown", () => (this.held = true));
    input.addEventListener("pointerup", release);
    input.addEventListener("pointercancel", release);
    input.addEventListener("blur", release);
    input.addEventListener("input", () => {
      const now = performance.now();
      if (this.pending) clearTimeout(this.pending);
      const wait = everyMs - (now - this.lastSent);
      const fire = () => {
        this.pending = null;
        this.lastSent = performance.now();
        onMove(Number(input.value), false);
      };
      if (wait <= 0) fire();
      else this.pending = setTimeout(fire, wait);
    });
    input.addEventListener("change", () => {
      if (this.pending) clearTimeout(this.pending);
      this.pending = null;
      this.held = false;
      onMove(Number(input.value), true);
    });
  }

  show(value: number, max?: number): void {
    if (max !== undefined) {
      const m = String(Math.max(0, Math.round(max)));
      if (this.input.max !== m) this.input.max = m;
    }
    if (this.held || this.pending) return;
    const v = String(Math.round(value));
    if (this.input.value !== v) this.input.value = v;
  }
}

/** The one place where the remote speaks up: refusals, unsent commands, failed requests. */
export class Notice {
  constructor(private readonly box: HTMLElement, private readonly text: HTMLElement, close: HTMLElement) {
    close.addEventListener("click", () => this.hide());
  }

  show(message: string): void {
    this.text.textContent = message;
    this.box.hidden = false;
  }

  hide(): void {
    this.box.hidden = true;
  }
}
