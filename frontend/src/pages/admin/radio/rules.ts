//! Announcement rules between their form and the service: the form's texts made into the body
//! the service checks (its refusals are shown as it words them), and a rule said in words.
import { t } from "../../../shared/i18n";
import type { RuleInput, RuleRecord, RuleType } from "./radio_api";

export const RULE_TYPES: RuleType[] = ["every_n_tracks", "every_x_minutes", "fixed_times"];

export interface RuleFormValues {
  type: RuleType;
  nTracks: string;
  minutes: string;
  times: string;
  enabled: boolean;
}

/** A whole number typed in a field, or null when the field is blank or holds no whole number. */
export function wholeNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!/^-?\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isSafeInteger(n) ? n : null;
}

/** "9:00, 12:30 ;18:00" → ["9:00", "12:30", "18:00"]: entries are sent as typed, for the service to judge. */
export function splitTimes(text: string): string[] {
  return text.split(/[,;\s]+/).map((s) => s.trim()).filter(Boolean);
}

/** Only the field of the chosen type is sent; the others would be stored beside it for nothing. */
export function ruleInput(v: RuleFormValues): RuleInput {
  const times = splitTimes(v.times);
  return {
    rule_type: v.type,
    n_tracks: v.type === "every_n_tracks" ? wholeNumber(v.nTracks) : null,
    interval_minutes: v.type === "every_x_minutes" ? wholeNumber(v.minutes) : null,
    times_of_day: v.type === "fixed_times" && times.length ? times : null,
    enabled: v.enabled,
  };
}

export function ruleValues(r: RuleRecord): RuleFormValues {
  return {
    type: r.rule_type,
    nTracks: r.n_tracks === null ? "" : String(r.n_tracks),
    minutes: r.interval_minutes === null ? "" : String(r.interval_minutes),
    times: (r.times_of_day ?? []).join(", "),
    enabled: r.enabled,
  };
}

export function describeRule(r: RuleInput): string {
  if (r.rule_type === "every_n_tracks") return t("radio_admin.rule.every_n_tracks", { n: r.n_tracks ?? "?" });
  if (r.rule_type === "every_x_minutes") return t("radio_admin.rule.every_x_minutes", { n: r.interval_minutes ?? "?" });
  return t("radio_admin.rule.fixed_times", { times: (r.times_of_day ?? []).join(", ") || "?" });
}
