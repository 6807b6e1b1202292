//! The look the settings give every page (theme, language, logo, intro) and the radio's duck
//! values, read once from GET /api/settings and then followed through "settings_change".
import type { AppearanceChange } from "./protocol";
import { type Language, languageFrom } from "./i18n";
import { type Theme, themeFrom } from "./themes";

export interface Appearance {
  theme: Theme;
  language: Language;
  intro_animation_enabled: boolean;
  has_custom_logo: boolean;
  active_logo: "default" | "custom";
  radio_announcement_duck_level: number;
  radio_announcement_fade_ms: number;
}

export const DEFAULT_APPEARANCE: Appearance = {
  theme: "korvane-sombre",
  language: "fr",
  intro_animation_enabled: true,
  has_custom_logo: false,
  active_logo: "default",
  radio_announcement_duck_level: 15,
  radio_announcement_fade_ms: 1500,
};

const nonNegative = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : fallback);

/** Applies the members present in a settings object or a "settings_change" message. */
export function mergeAppearance(current: Appearance, update: Partial<Record<keyof Appearance, unknown>> | AppearanceChange): Appearance {
  const u = update as Record<string, unknown>;
  return {
    theme: "theme" in u ? themeFrom(u.theme) : current.theme,
    language: "language" in u ? languageFrom(u.language) : current.language,
    intro_animation_enabled: "intro_animation_enabled" in u ? u.intro_animation_enabled !== false : current.intro_animation_enabled,
    has_custom_logo: "has_custom_logo" in u ? u.has_custom_logo === true : current.has_custom_logo,
    active_logo: "active_logo" in u ? (u.active_logo === "custom" ? "custom" : "default") : current.active_logo,
    radio_announcement_duck_level: nonNegative(u.radio_announcement_duck_level, current.radio_announcement_duck_level),
    radio_announcement_fade_ms: nonNegative(u.radio_announcement_fade_ms, current.radio_announcement_fade_ms),
  };
}

export const DEFAULT_LOGO_URL = "/brand/logo.svg";

/** The logo to show; `version` changes with every logo event so that a new upload is fetched. */
export function logoUrl(a: Appearance, version: number): string {
  return a.active_logo === "custom" && a.has_custom_logo ? `/api/branding/logo.png?v=${version}` : DEFAULT_LOGO_URL;
}
