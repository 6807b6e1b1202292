//! Day and date names in the active language (0 = Monday, as the service counts weekdays).
import { currentLanguage } from "../../../shared/i18n";

const MONDAY = new Date(2024, 0, 1); // a Monday

export function weekdayName(day: number, width: "long" | "short" = "long"): string {
  const d = new Date(MONDAY);
  d.setDate(d.getDate() + day);
  return new Intl.DateTimeFormat(currentLanguage(), { weekday: width }).format(d);
}

export function longDate(date: Date): string {
  return new Intl.DateTimeFormat(currentLanguage(), { weekday: "long", day: "numeric", month: "long" }).format(date);
}

export function shortDate(date: Date): string {
  return new Intl.DateTimeFormat(currentLanguage(), { day: "numeric", month: "short", year: "numeric" }).format(date);
}

export function dateTime(date: Date): string {
  return new Intl.DateTimeFormat(currentLanguage(), { weekday: "short", day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" }).format(date);
}

/** "lun. 14": a day's name where a column is narrow. */
export function dayOfWeek(date: Date): string {
  return new Intl.DateTimeFormat(currentLanguage(), { weekday: "short", day: "numeric" }).format(date);
}
