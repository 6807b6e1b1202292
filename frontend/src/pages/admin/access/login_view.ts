//! What the administration shows a caller that is not a manager while access control is on: the
//! login, and nothing else of the administration. A coach's phone gets its way to the remote.
import { type AccessStatus, logIn } from "../../../shared/access";
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { showStudioLook } from "../../../shared/screen_shell";

export async function showLogin(root: HTMLElement, status: AccessStatus): Promise<void> {
  await showStudioLook();
  const password = el("input", { id: "login-password", name: "password", type: "password", autocomplete: "current-password", required: true, "aria-describedby": "login-message" });
  const submit = el("button", { type: "submit", class: "button accent" }, t("access.login"));
  const message = el("p", { id: "login-message", class: "form-error", role: "alert" });
  const form = el(
    "form",
    { class: "login-form", novalidate: true },
    el("label", { class: "field", for: "login-password" }, el("span", {}, t("access.password")), password),
    message,
    el("div", { class: "button-row start" }, submit),
  );
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    if (!password.value) {
      password.focus();
      return;
    }
    submit.disabled = true;
    message.textContent = "";
    try {
      await logIn(password.value);
      // The session cookie counts from the next load: the administration starts afresh with it.
      location.reload();
    } catch (error) {
      // 401 (wrong password) and 429 (held back after failures) come with the service's words.
      message.textContent = messageOf(error);
      password.value = "";
      password.focus();
      submit.disabled = false;
    }
  });
  const coach = status.role === "coach"
    ? el("p", { class: "login-coach" }, t("access.coach_help"), " ", el("a", { href: "/remote" }, t("access.open_remote")))
    : null;
  root.classList.add("admin-login");
  root.replaceChildren(
    el("header", { class: "admin-head" }, el("img", { class: "brand-logo", alt: "Zorvel", src: "/brand/logo.svg" }), el("h1", {}, t("admin.title"))),
    el("main", { class: "login-card card", "aria-labelledby": "login-title" },
      el("h2", { id: "login-title" }, t("access.login_title")),
      el("p", { class: "help" }, t("access.login_help")),
      form,
      coach),
  );
  password.focus();
}
