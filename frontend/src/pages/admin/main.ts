//! The administration at "/": the library, uploads, schedule, radio, settings and system sections.
//! With access control on, a caller that is not a manager gets the login instead.
import "../../shared/base.css";
import "./admin.css";
import { type AccessStatus, accessView, readAccess } from "../../shared/access";
import { startScreen } from "../../shared/screen_shell";
import { showLogin } from "./access/login_view";
import { openAccessNotice } from "./access/open_notice";
import { librarySection } from "./library/section";
import { radioSection } from "./radio/section";
import { scheduleSection } from "./schedule/section";
import { settingsSection } from "./settings/section";
import { mountAdmin } from "./shell/admin_shell";
import { languageMaybeChanged } from "./shell/language";
import { systemSection } from "./system/section";
import { uploadsSection } from "./uploads/section";

const root = document.getElementById("admin") ?? document.body;

/** Whether what the service now says about this page differs from what the page was built for. */
const changed = (a: AccessStatus | null, b: AccessStatus) => !a || a.enabled !== b.enabled || accessView("admin", a) !== accessView("admin", b);

function startAdmin(status: AccessStatus | null): void {
  const shell = startScreen({});
  shell.onAppearance(languageMaybeChanged);
  mountAdmin(root, shell.socket, [
    librarySection,
    uploadsSection,
    scheduleSection,
    radioSection,
    settingsSection,
    systemSection,
  ], status && !status.enabled ? openAccessNotice() : null);
  // After a cut, access control may have been turned on or off elsewhere (or the service was not
  // up when the page loaded): a page built for another situation starts again.
  shell.socket.onStatus(({ connected }) => {
    if (!connected) return;
    readAccess().then((now) => changed(status, now) && location.reload(), () => undefined);
  });
}

readAccess().then(
  (status) => (accessView("admin", status) === "login" ? showLogin(root, status) : startAdmin(status)),
  (error) => {
    // The service is not up yet: the administration starts and finds out once connected.
    console.warn("accès : état inconnu", error);
    startAdmin(null);
  },
);
