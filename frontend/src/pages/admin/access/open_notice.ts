//! The notice every section shows while access control is off: anyone on the studio network can
//! do everything, and the way to change that is one press away.
import { el } from "../../../shared/dom";
import { textOf } from "../shell/language";

/** Where the settings keep the Access panel; the panel brings itself into view for this address. */
export const ACCESS_PANEL_HASH = "#settings/access";

export function openAccessNotice(): HTMLElement {
  const go = textOf("button", "access.open_notice_action", { type: "button", class: "button accent" });
  go.addEventListener("click", () => {
    if (location.hash === ACCESS_PANEL_HASH) window.dispatchEvent(new HashChangeEvent("hashchange"));
    else location.hash = ACCESS_PANEL_HASH;
  });
  return el("aside", { class: "access-open", "aria-labelledby": "access-open-text" }, textOf("p", "access.open_notice", { id: "access-open-text" }), go);
}
