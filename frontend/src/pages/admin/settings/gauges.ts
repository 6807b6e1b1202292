//! The storage and system gauges, read when the settings are shown and on demand.
import { el } from "../../../shared/dom";
import { getJson } from "../../../shared/http";
import { t } from "../../../shared/i18n";

interface Storage {
  total_bytes: number;
  used_bytes: number;
  free_bytes: number;
  used_percent: number;
  app_bytes: number;
  path: string;
}

interface SystemUsage {
  cpu_percent: number;
  memory_total_bytes: number;
  memory_used_bytes: number;
  memory_percent: number;
}

/** "1,5 Go", "320 Mo": sizes as the studio reads them. */
export function formatBytes(bytes: number, language: string): string {
  const units = language === "en" ? ["B", "KB", "MB", "GB", "TB"] : ["o", "Ko", "Mo", "Go", "To"];
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  const digits = value >= 100 || unit === 0 ? 0 : 1;
  return `${value.toLocaleString(language, { maximumFractionDigits: digits, minimumFractionDigits: digits })} ${units[unit]}`;
}

function gauge(label: string, percent: number, text: string): HTMLElement {
  const value = Math.max(0, Math.min(100, percent));
  return el(
    "div",
    { class: "gauge" },
    el("span", { class: "gauge-label" }, label),
    el("meter", { min: 0, max: 100, low: 75, high: 90, optimum: 10, value, "aria-label": label }),
    el("span", { class: "gauge-text" }, text),
  );
}

export async function readGauges(box: HTMLElement, language: string): Promise<void> {
  const [storage, system] = await Promise.all([
    getJson<Storage>("/api/settings/storage").catch(() => null),
    getJson<SystemUsage>("/api/settings/system").catch(() => null),
  ]);
  const fmt = (n: number) => formatBytes(n, language);
  box.replaceChildren(
    storage
      ? gauge(t("settings.storage"), storage.used_percent, t("settings.storage_text", { used: fmt(storage.used_bytes), total: fmt(storage.total_bytes), free: fmt(storage.free_bytes), app: fmt(storage.app_bytes) }))
      : el("p", {}, t("settings.gauge_unavailable")),
    system ? gauge(t("settings.cpu"), system.cpu_percent, `${Math.round(system.cpu_percent)} %`) : "",
    system ? gauge(t("settings.memory"), system.memory_percent, t("settings.memory_text", { used: fmt(system.memory_used_bytes), total: fmt(system.memory_total_bytes) })) : "",
  );
}
