//! The administration around its sections: the header, the navigation between the six sections
//! (the address keeps the one shown, so a reload stays there), the notices and the one socket.
//! `banner`, when given, stays above every section (the notice that access control is off).
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import type { PlaybackSocket } from "../../../shared/playback_socket";
import type { AdminContext, AdminSection, SectionId } from "../section";
import { SCREEN_PAGES_HASH } from "../settings/screen_pages";
import { sectionFromHash } from "./navigation";
import { noticeArea } from "./notices";

export function mountAdmin(root: HTMLElement, socket: PlaybackSocket, sections: readonly AdminSection[], banner: HTMLElement | null = null): void {
  const notices = noticeArea();
  const context: AdminContext = { socket, notify: notices.notify };
  const nav = el("nav", { class: "admin-nav", "data-i18n-label": "admin.sections", "aria-label": t("admin.sections") });
  const list = el("ul", {});
  nav.append(list);
  const main = el("main", { class: "admin-main", id: "admin-main" });
  const links = new Map<SectionId, HTMLAnchorElement>();
  const panels = new Map<SectionId, HTMLElement>();
  const mounted = new Set<SectionId>();

  for (const section of sections) {
    const link = el("a", { href: `#${section.id}`, "data-i18n": section.label }, t(section.label));
    list.append(el("li", {}, link));
    links.set(section.id, link);
    const panel = el("section", { class: "admin-panel", id: `panel-${section.id}`, "aria-label": t(section.label), "data-i18n-label": section.label, hidden: true });
    panels.set(section.id, panel);
    main.append(panel);
  }

  // Every page's address, one press away from any section; pressed again, it brings the card back into view.
  const screens = el("a", { class: "head-link", href: SCREEN_PAGES_HASH, "data-i18n": "settings.pages" }, t("settings.pages"));
  screens.addEventListener("click", (e) => {
    if (location.hash !== SCREEN_PAGES_HASH) return;
    e.preventDefault();
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
  const header = el(
    "header",
    { class: "admin-head" },
    el("img", { class: "brand-logo", alt: "Zorvel", src: "/brand/logo.svg" }),
    el("h1", { "data-i18n": "admin.title" }, t("admin.title")),
    screens,
    el("a", { class: "head-link", href: "/remote", "data-i18n": "nav.remote" }, t("nav.remote")),
  );
  const skip = el("a", { class: "skip-link", href: "#admin-main", "data-i18n": "admin.skip" }, t("admin.skip"));
  skip.addEventListener("click", (e) => {
    e.preventDefault();
    main.focus();
  });
  main.tabIndex = -1;
  root.replaceChildren(skip, header, nav, notices.node, ...(banner ? [banner] : []), main);

  const ids = sections.map((s) => s.id);
  const show = () => {
    const id = sectionFromHash(location.hash, ids);
    for (const section of sections) {
      const active = section.id === id;
      const panel = panels.get(section.id)!;
      panel.hidden = !active;
      const link = links.get(section.id)!;
      if (active) link.setAttribute("aria-current", "page");
      else link.removeAttribute("aria-current");
      if (!active) continue;
      if (!mounted.has(section.id)) {
        mounted.add(section.id);
        try {
          section.mount(panel, context);
        } catch (error) {
          console.error(error);
          context.notify(t("admin.section_failed"), "alert");
        }
      } else {
        section.shown?.();
      }
    }
  };
  window.addEventListener("hashchange", show);
  show();
  // After a cut (the service restarted, the Wi-Fi dropped) the section on view reads its data again.
  let lost = false;
  socket.onStatus(({ connected }) => {
    if (!connected) lost = true;
    else if (lost) {
      lost = false;
      sections.find((s) => s.id === sectionFromHash(location.hash, ids))?.shown?.();
    }
  });
}
