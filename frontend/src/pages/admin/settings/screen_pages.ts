//! The Screens card: the address of every page of the studio, each a link to open here and a QR
//! code for the phone or tablet that should show it.
import { el } from "../../../shared/dom";
import { type MessageKey, t } from "../../../shared/i18n";
import { PAGE_TARGETS, type PairingTarget, pageAddress, pairingOrigin, targetLabel } from "../access/pairing_address";
import { qrCode } from "../access/qr_code";
import { onLanguageChange, textOf } from "../shell/language";
import { type NetworkInfo, localNameOrigin } from "./network_addresses";

const labelOf = (target: PairingTarget): MessageKey => (target === "remote" ? "nav.remote" : targetLabel(target));

/** A link that opens beside the administration, which stays where it was. A long address
 *  breaks between the machine and the page rather than anywhere. */
function pageLink(address: string): HTMLAnchorElement {
  const cut = address.indexOf("/", address.indexOf("//") + 2);
  const parts = cut > 0 ? [address.slice(0, cut), el("wbr"), address.slice(cut)] : [address];
  return el("a", { href: address, target: "_blank", rel: "noopener", class: "url" }, ...parts);
}

function tile(target: PairingTarget, origin: string, localOrigin: string | null): HTMLElement {
  const address = pageAddress(origin, target);
  const heading = `page-${target}`;
  return el(
    "li",
    { class: "screen-page", "aria-labelledby": heading },
    textOf("h4", labelOf(target), { id: heading }),
    qrCode(address, t("settings.pages_qr", { page: t(labelOf(target)), address })),
    pageLink(address),
    localOrigin ? el("p", { class: "local-name" }, textOf("span", "settings.local_name"), " ", pageLink(pageAddress(localOrigin, target))) : null,
  );
}

/** Where the settings keep this card (the header's link); the card brings itself into view for it. */
export const SCREEN_PAGES_HASH = "#settings/screens";

/** The card, empty until the settings say where the service is; `show` draws it from them. */
export function screenPagesCard(): { node: HTMLElement; show(network: NetworkInfo): void } {
  const list = el("ul", { class: "screen-pages" });
  const heading = textOf("h3", "settings.pages", { id: "set-pages", tabindex: -1 });
  const node = el(
    "section",
    { class: "card screen-pages-card", "aria-labelledby": "set-pages" },
    heading,
    textOf("p", "settings.pages_help", { class: "help" }),
    list,
  );
  const reveal = () => {
    if (location.hash !== SCREEN_PAGES_HASH || !node.isConnected || !list.childElementCount) return;
    node.scrollIntoView({ block: "start" });
    heading.focus({ preventScroll: true });
  };
  window.addEventListener("hashchange", () => requestAnimationFrame(reveal));

  let shown: NetworkInfo | null = null;
  const show = (network: NetworkInfo) => {
    const first = shown === null;
    shown = network;
    // On the machine itself the page reads 127.0.0.1, which every other device takes for itself.
    const origin = pairingOrigin(location, network);
    const local = localNameOrigin(network);
    list.replaceChildren(...PAGE_TARGETS.map((target) => tile(target, origin, local)));
    // Opened from the header's link, the card is in view once it has something to show.
    if (first) requestAnimationFrame(reveal);
  };
  // The QR codes' names are words of the active language.
  onLanguageChange(() => shown && show(shown));
  return { node, show };
}
