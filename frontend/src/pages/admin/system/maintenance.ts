//! Backups (export, restore), the resets with their confirmation phrases, the uninstall, and the
//! update check with its apply where the deployment profile allows it. With access control on,
//! each of these asks the password again just before it goes.
import { el } from "../../../shared/dom";
import { getJson, messageOf } from "../../../shared/http";
import { currentLanguage, t } from "../../../shared/i18n";
import { confirmIdentity } from "../access/reauth";
import { write } from "../library/library_actions";
import type { AdminContext } from "../section";
import { textOf } from "../shell/language";
import { confirmAction } from "../widgets/confirm_dialog";
import { fileForm, uploadArea } from "../widgets/upload_area";
import { localTime } from "./logs";

/** The service restarts after a restore or a reset: once it is back, the page starts afresh. */
function reloadWhenBack(context: AdminContext): void {
  let lost = false;
  const stop = context.socket.onStatus(({ connected }) => {
    if (!connected) lost = true;
    else if (lost) {
      stop();
      location.reload();
    }
  });
}

export function backupCard(context: AdminContext): HTMLElement {
  const exportLink = textOf("a", "system.backup_export", { class: "button accent", href: "/api/settings/backup/export", download: "" });
  const restore = uploadArea({
    label: "system.backup_restore",
    accept: ".zip,application/zip",
    multiple: false,
    requests: async (files) => {
      const file = files[0];
      const ok = await confirmAction({ title: t("system.backup_restore"), message: t("system.restore_confirm", { name: file.name }), action: t("system.restore") });
      if (ok === null || !(await confirmIdentity(context))) return [];
      return [{ name: file.name, url: "/api/settings/backup/restore", form: () => fileForm(file) }];
    },
    accepted: (answer) => {
      context.notify(String((answer as { message?: string })?.message ?? t("system.restarting")), "status");
      reloadWhenBack(context);
    },
  });
  return el("section", { class: "card", "aria-labelledby": "sys-backup" }, textOf("h3", "system.backup", { id: "sys-backup" }), textOf("p", "system.backup_help", { class: "help" }),
    el("div", { class: "button-row start" }, exportLink), restore);
}

export function resetsCard(context: AdminContext): HTMLElement {
  const sync = textOf("button", "system.sync", { type: "button", class: "button" });
  sync.addEventListener("click", async () => {
    if ((await confirmAction({ title: t("system.sync"), message: t("system.sync_confirm"), action: t("system.sync") })) === null) return;
    if (!(await confirmIdentity(context))) return;
    await write(context, "/api/settings/system/reset", "POST", undefined).catch(() => undefined);
  });
  const wipe = textOf("button", "system.reset_data", { type: "button", class: "button danger" });
  wipe.addEventListener("click", async () => {
    const confirm = await confirmAction({ title: t("system.reset_data"), message: t("system.reset_data_confirm"), action: t("system.reset_data"), phrase: "REINITIALISER" });
    if (confirm === null || !(await confirmIdentity(context))) return;
    await write(context, "/api/settings/system/reset-data", "POST", { confirm }).then(() => reloadWhenBack(context), () => undefined);
  });
  const uninstall = textOf("button", "system.uninstall", { type: "button", class: "button danger" });
  const instructions = el("pre", { class: "instructions", hidden: true });
  uninstall.addEventListener("click", async () => {
    const confirm = await confirmAction({ title: t("system.uninstall"), message: t("system.uninstall_confirm"), action: t("system.uninstall"), phrase: "DESINSTALLER" });
    if (confirm === null || !(await confirmIdentity(context))) return;
    const answer = await write<{ message: string; self_uninstall?: string }>(context, "/api/settings/system/uninstall", "POST", { confirm }).catch(() => null);
    if (answer?.self_uninstall === "false") {
      // This platform removes the installation by hand: the steps stay on the page.
      instructions.textContent = answer.message;
      instructions.hidden = false;
    }
  });
  return el("section", { class: "card", "aria-labelledby": "sys-resets" }, textOf("h3", "system.resets", { id: "sys-resets" }),
    textOf("p", "system.sync_help", { class: "help" }), el("div", { class: "button-row start" }, sync),
    textOf("p", "system.reset_data_help", { class: "help" }), el("div", { class: "button-row start" }, wipe),
    textOf("p", "system.uninstall_help", { class: "help" }), el("div", { class: "button-row start" }, uninstall), instructions);
}

interface UpdateCheck {
  online: boolean;
  current_version: string;
  latest_version: string | null;
  has_update: boolean;
  release_title: string | null;
  release_notes: string | null;
  published_at: string | null;
  html_url: string | null;
  can_auto_apply: boolean;
  download_url: string | null;
  deployment_profile: string;
  message?: string;
  checked_at: string;
}

export function updatesCard(context: AdminContext): HTMLElement {
  const check = textOf("button", "system.update_check", { type: "button", class: "button accent" });
  const result = el("div", { class: "update-result", role: "status" });
  const apply = textOf("button", "system.update_apply", { type: "button", class: "button", hidden: true });
  check.addEventListener("click", async () => {
    check.disabled = true;
    result.textContent = t("system.update_checking");
    try {
      const r = await getJson<UpdateCheck>("/api/updates/check");
      const lines: (Node | string)[] = [el("p", {}, t("system.update_current", { version: r.current_version, profile: r.deployment_profile }))];
      if (!r.online) lines.push(el("p", {}, r.message ?? t("system.update_offline")));
      else if (!r.has_update) lines.push(el("p", {}, t("system.update_none")));
      else {
        lines.push(el("p", { class: "row-title" }, t("system.update_available", { version: r.latest_version ?? "", title: r.release_title ?? "" })));
        if (r.published_at) lines.push(el("p", { class: "row-detail" }, localTime(r.published_at, currentLanguage())));
        if (r.release_notes) lines.push(el("pre", { class: "release-notes" }, r.release_notes));
        if (!r.can_auto_apply && r.download_url)
          lines.push(el("p", {}, t("system.update_manual"), " ", el("a", { class: "url", href: r.download_url, target: "_blank", rel: "noopener noreferrer" }, r.download_url)));
      }
      result.replaceChildren(...lines);
      apply.hidden = !(r.online && r.has_update && r.can_auto_apply);
    } catch (error) {
      result.textContent = messageOf(error);
    } finally {
      check.disabled = false;
    }
  });
  apply.addEventListener("click", async () => {
    if ((await confirmAction({ title: t("system.update_apply"), message: t("system.update_apply_confirm"), action: t("system.update_apply") })) === null) return;
    if (!(await confirmIdentity(context))) return;
    await write(context, "/api/updates/apply", "POST", undefined).then(() => reloadWhenBack(context), () => undefined);
  });
  // The pages reloaded for the update; when it is refused after all, the service says why.
  context.socket.on("update_refused", (m) => {
    result.replaceChildren(el("p", { class: "form-error", role: "alert" }, m.message));
    context.notify(m.message, "alert");
  });
  return el("section", { class: "card", "aria-labelledby": "sys-updates" }, textOf("h3", "system.updates", { id: "sys-updates" }),
    el("div", { class: "button-row start" }, check, apply), result);
}
