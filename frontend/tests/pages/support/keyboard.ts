// Acting on a page the way a keyboard does: focus the control, then press its key.
import type { Locator } from "playwright-core";

/** Focus, then Enter (Space for a checkbox or a radio button). */
export async function pressOn(target: Locator, key = "Enter"): Promise<void> {
  await target.focus();
  await target.page().keyboard.press(key);
}
