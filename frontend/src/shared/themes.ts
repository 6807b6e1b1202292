//! The studio themes (their colours are in themes.css).
export const THEMES = [
  "ciel", "coco", "lune", "miel", "beige", "chili", "clair", "hiver",
  "taupe", "menthe", "automne", "charbon", "lavande", "orchidee", "korvane-sombre",
] as const;
export type Theme = (typeof THEMES)[number];
export const DEFAULT_THEME: Theme = "korvane-sombre";

export function themeFrom(value: unknown): Theme {
  return (THEMES as readonly unknown[]).includes(value) ? (value as Theme) : DEFAULT_THEME;
}
