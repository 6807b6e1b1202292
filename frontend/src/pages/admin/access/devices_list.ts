//! The paired phones and screens: name, role, last use, and the revoke that stops one at once.
import { type PairedDevice, listDevices } from "../../../shared/access";
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { currentLanguage, t } from "../../../shared/i18n";
import { write } from "../library/library_actions";
import type { AdminContext } from "../section";
import { nameOf } from "../shell/language";
import { localTime } from "../system/logs";
import { confirmAction } from "../widgets/confirm_dialog";

export function devicesList(context: AdminContext): { node: HTMLElement; read(): Promise<void> } {
  const list = el("ul", { class: "device-list", ...nameOf("access.pairing") });
  const message = el("p", { class: "list-message", role: "status" });
  let shown: PairedDevice[] = [];

  const row = (d: PairedDevice) => {
    const revoke = el("button", { type: "button", class: "button small danger", "aria-label": t("access.revoke_named", { name: d.name }) }, t("access.revoke"));
    revoke.addEventListener("click", async () => {
      if ((await confirmAction({ title: t("access.revoke_named", { name: d.name }), message: t("access.revoke_confirm", { name: d.name }), action: t("access.revoke") })) === null) return;
      await write(context, `/api/access/devices/${encodeURIComponent(String(d.id))}`, "DELETE", undefined).catch(() => undefined);
      await read();
    });
    const used = d.last_used_at ? t("access.last_used", { time: localTime(d.last_used_at, currentLanguage()) }) : t("access.never_used");
    return el("li", { class: "library-row device-row" },
      el("span", { class: "row-text" }, el("span", { class: "row-title" }, d.name), el("span", { class: "row-detail" }, `${t(`access.role.${d.role}`)} · ${used}`)),
      el("span", { class: "row-actions" }, revoke));
  };

  const read = async () => {
    try {
      shown = await listDevices();
      message.textContent = shown.length ? "" : t("access.devices_none");
    } catch (error) {
      message.textContent = messageOf(error);
    }
    list.replaceChildren(...shown.map(row));
  };
  return { node: el("div", { class: "devices" }, message, list), read };
}
