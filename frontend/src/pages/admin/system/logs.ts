//! The activity log (what happened in the studio, filtered by kind) and the technical log (the
//! service's own lines, filtered by words), each with its way to clear it.
import { el } from "../../../shared/dom";
import { ApiError, getJson, messageOf } from "../../../shared/http";
import { currentLanguage, t } from "../../../shared/i18n";
import { matchesQuery } from "../../../shared/text_search";
import { write } from "../library/library_actions";
import type { AdminContext } from "../section";
import { nameOf, textOf } from "../shell/language";
import { confirmAction } from "../widgets/confirm_dialog";

interface ActivityEntry {
  id: number;
  timestamp: string;
  event_type: string;
  detail: string | null;
}

/** The service writes UTC instants without a zone; the studio reads its own clock. */
export function localTime(timestamp: string, language: string): string {
  const date = new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(timestamp) ? timestamp : `${timestamp}Z`);
  return Number.isNaN(date.getTime()) ? timestamp : date.toLocaleString(language, { dateStyle: "short", timeStyle: "medium" });
}

export function activityLog(context: AdminContext): { node: HTMLElement; read(): Promise<void> } {
  const type = el("select", { ...nameOf("logs.event_type") });
  const limit = el("select", { ...nameOf("logs.limit") }, ...[50, 200, 1000].map((n) => el("option", { value: n, selected: n === 200 }, String(n))));
  const list = el("ul", { class: "log-list", ...nameOf("logs.activity") });
  const message = el("p", { class: "list-message", role: "status" });
  let shown: ActivityEntry[] = [];
  const clear = textOf("button", "logs.delete_shown", { type: "button", class: "button danger" });
  const read = async () => {
    const chosen = type.value;
    const types = await getJson<string[]>("/api/logs/activity/event-types").catch(() => [] as string[]);
    type.replaceChildren(el("option", { value: "" }, t("logs.all_types")), ...types.map((ty) => el("option", { value: ty, selected: ty === chosen }, ty)));
    const query = new URLSearchParams({ limit: limit.value });
    if (type.value) query.set("event_type", type.value);
    try {
      shown = await getJson<ActivityEntry[]>(`/api/logs/activity?${query}`);
      message.textContent = shown.length ? "" : t("logs.empty");
    } catch (error) {
      message.textContent = messageOf(error);
    }
    const language = currentLanguage();
    list.replaceChildren(
      ...shown.map((e) =>
        el("li", { class: "log-row" }, el("time", { datetime: `${e.timestamp}Z` }, localTime(e.timestamp, language)), el("span", { class: "log-type" }, e.event_type), el("span", { class: "log-detail" }, e.detail ?? "")),
      ),
    );
    clear.disabled = !shown.length;
  };
  type.addEventListener("change", () => void read());
  limit.addEventListener("change", () => void read());
  clear.addEventListener("click", async () => {
    if ((await confirmAction({ title: t("logs.delete_shown"), message: t("logs.delete_confirm", { count: shown.length }), action: t("common.delete") })) === null) return;
    const query = new URLSearchParams();
    shown.forEach((e) => query.append("ids", String(e.id)));
    await write(context, `/api/logs/activity?${query}`, "DELETE", undefined).catch(() => undefined);
    await read();
  });
  const refresh = textOf("button", "settings.refresh", { type: "button", class: "button" });
  refresh.addEventListener("click", () => void read());
  const node = el("section", { class: "card", "aria-labelledby": "log-activity" }, textOf("h3", "logs.activity", { id: "log-activity" }),
    el("div", { class: "list-tools" }, type, limit, refresh, clear), message, list);
  return { node, read };
}

export function technicalLog(context: AdminContext): { node: HTMLElement; read(): Promise<void> } {
  const lines = el("select", { ...nameOf("logs.lines") }, ...[200, 500, 2000, 5000].map((n) => el("option", { value: n, selected: n === 500 }, String(n))));
  const filter = el("input", { type: "search", autocomplete: "off", ...nameOf("logs.filter"), placeholder: t("logs.filter"), "data-i18n-placeholder": "logs.filter" });
  const text = el("pre", { class: "technical-log", tabindex: 0, ...nameOf("logs.technical") });
  let all: string[] = [];
  const render = () => {
    const kept = all.filter((line) => matchesQuery(filter.value, line));
    text.textContent = kept.length ? kept.join("\n") : t("logs.empty");
  };
  const read = async () => {
    try {
      const response = await fetch(`/api/logs/technical?lines=${lines.value}`);
      if (!response.ok) throw new ApiError(response.status, t("error.http", { status: response.status }));
      all = (await response.text()).split("\n").filter((l) => l.trim());
    } catch (error) {
      all = [];
      context.notify(messageOf(error), "alert");
    }
    render();
  };
  lines.addEventListener("change", () => void read());
  filter.addEventListener("input", render);
  const clear = textOf("button", "logs.clear_technical", { type: "button", class: "button danger" });
  clear.addEventListener("click", async () => {
    if ((await confirmAction({ title: t("logs.clear_technical"), message: t("logs.clear_technical_confirm"), action: t("logs.clear") })) === null) return;
    await write(context, "/api/logs/technical", "DELETE", undefined).catch(() => undefined);
    await read();
  });
  const refresh = textOf("button", "settings.refresh", { type: "button", class: "button" });
  refresh.addEventListener("click", () => void read());
  const download = textOf("a", "logs.download", { class: "button", href: "/api/logs/technical/download", download: "zorvel-technical.log" });
  const node = el("section", { class: "card", "aria-labelledby": "log-technical" }, textOf("h3", "logs.technical", { id: "log-technical" }),
    el("div", { class: "list-tools" }, filter, lines, refresh, download, clear), text);
  return { node, read };
}
