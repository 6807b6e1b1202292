//! A page that only shows the studio's look: theme and language from the settings, live.
import "./base.css";
import "./start_page.css";
import { startScreen } from "./screen_shell";

export function startPlainPage(): void {
  startScreen({});
}
