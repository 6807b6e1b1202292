//! The administration at "/": the library, uploads, schedule, radio, settings and system sections.
import "../../shared/base.css";
import "./admin.css";
import { startScreen } from "../../shared/screen_shell";
import { librarySection } from "./library/section";
import { radioSection } from "./radio/section";
import { scheduleSection } from "./schedule/section";
import { settingsSection } from "./settings/section";
import { mountAdmin } from "./shell/admin_shell";
import { languageMaybeChanged } from "./shell/language";
import { systemSection } from "./system/section";
import { uploadsSection } from "./uploads/section";

const shell = startScreen({});
shell.onAppearance(languageMaybeChanged);
mountAdmin(document.getElementById("admin") ?? document.body, shell.socket, [
  librarySection,
  uploadsSection,
  scheduleSection,
  radioSection,
  settingsSection,
  systemSection,
]);
