//! The Access panel of the settings. Off: the password that turns access control on. On: log out,
//! change the password, turn it off, pair phones and screens, and the list of paired devices.
import "./access.css";
import { changePassword, disableAccess, enableAccess, logOut, readAccess } from "../../../shared/access";
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import type { AdminContext } from "../section";
import { textOf } from "../shell/language";
import { askPassword } from "../widgets/password_dialog";
import { devicesList } from "./devices_list";
import { ACCESS_PANEL_HASH } from "./open_notice";
import { pairingPanel } from "./pairing_panel";

/** The service refuses shorter ones too; saying it before sending spares a round trip. */
export const MIN_PASSWORD_LENGTH = 10;

/** What is wrong with a new password typed twice, or null when it can be sent. */
export function newPasswordProblem(password: string, repeated: string): "access.too_short" | "access.mismatch" | null {
  if (password.length < MIN_PASSWORD_LENGTH) return "access.too_short";
  if (password !== repeated) return "access.mismatch";
  return null;
}

let fieldCount = 0;
function passwordField(label: "access.password" | "access.new_password" | "access.repeat_password" | "access.current_password", autocomplete: string) {
  const id = `access-field-${++fieldCount}`;
  const input = el("input", { id, type: "password", autocomplete, required: true });
  return { input, node: el("label", { class: "field", for: id }, textOf("span", label), input) };
}

type PasswordField = ReturnType<typeof passwordField>;

/** Says what is wrong with a new password typed twice, at the field to mend; false when nothing is. */
function showsPasswordProblem(first: PasswordField, second: PasswordField, error: HTMLElement): boolean {
  const problem = newPasswordProblem(first.input.value, second.input.value);
  if (!problem) return false;
  error.textContent = t(problem);
  (problem === "access.too_short" ? first : second).input.focus();
  return true;
}

/** After a change of who this page is, every part (and the socket) starts again with the new cookie. */
const startAfresh = () => location.reload();

function enableForm(): HTMLElement {
  const first = passwordField("access.new_password", "new-password");
  const second = passwordField("access.repeat_password", "new-password");
  first.input.minLength = MIN_PASSWORD_LENGTH;
  const error = el("p", { class: "form-error", role: "alert" });
  const submit = textOf("button", "access.enable", { type: "submit", class: "button accent" });
  const form = el("form", { class: "access-form", novalidate: true }, first.node, second.node, error, el("div", { class: "button-row start" }, submit));
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    if (showsPasswordProblem(first, second, error)) return;
    submit.disabled = true;
    error.textContent = "";
    try {
      await enableAccess(first.input.value);
      startAfresh();
    } catch (failure) {
      // 400: too short, or one of the passwords everyone tries first; the service says which.
      error.textContent = messageOf(failure);
      first.input.focus();
      submit.disabled = false;
    }
  });
  return form;
}

function passwordChangeForm(context: AdminContext): HTMLElement {
  const current = passwordField("access.current_password", "current-password");
  const first = passwordField("access.new_password", "new-password");
  const second = passwordField("access.repeat_password", "new-password");
  const error = el("p", { class: "form-error", role: "alert" });
  const submit = textOf("button", "access.change_password", { type: "submit", class: "button" });
  const form = el("form", { class: "access-form", novalidate: true }, textOf("h4", "access.change_password"), current.node, first.node, second.node, error, el("div", { class: "button-row start" }, submit));
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    if (!current.input.value) {
      current.input.focus();
      return;
    }
    if (showsPasswordProblem(first, second, error)) return;
    submit.disabled = true;
    error.textContent = "";
    try {
      await changePassword(current.input.value, first.input.value);
      form.reset();
      context.notify(t("access.password_changed"), "status");
    } catch (failure) {
      error.textContent = messageOf(failure);
    } finally {
      submit.disabled = false;
    }
  });
  return form;
}

export function accessCard(context: AdminContext): { node: HTMLElement; refresh(): void } {
  const heading = textOf("h3", "access.title", { id: "set-access", tabindex: -1 });
  const body = el("div", { class: "access-body" });
  const node = el("section", { class: "card access-card", id: "access", "aria-labelledby": "set-access" }, heading, body);
  const devices = devicesList(context);
  let on = false;

  const showOff = () => body.replaceChildren(textOf("p", "access.off_help", { class: "help" }), enableForm());
  const showOn = () => {
    const logout = textOf("button", "access.logout", { type: "button", class: "button" });
    logout.addEventListener("click", async () => {
      try {
        await logOut();
        startAfresh();
      } catch (error) {
        context.notify(messageOf(error), "alert");
      }
    });
    const disable = textOf("button", "access.disable", { type: "button", class: "button danger" });
    disable.addEventListener("click", async () => {
      if (await askPassword({ title: t("access.disable"), message: t("access.disable_message"), action: t("access.disable"), submit: disableAccess })) startAfresh();
    });
    body.replaceChildren(
      textOf("p", "access.on_help", { class: "help" }),
      el("div", { class: "button-row start" }, logout, disable),
      passwordChangeForm(context),
      textOf("h4", "access.pairing"),
      pairingPanel(() => void devices.read()),
      devices.node,
    );
    void devices.read();
  };

  const reveal = () => {
    if (location.hash !== ACCESS_PANEL_HASH || !node.isConnected) return;
    node.scrollIntoView({ block: "start" });
    heading.focus();
  };
  window.addEventListener("hashchange", () => requestAnimationFrame(reveal));

  const refresh = () => {
    readAccess().then(
      (status) => {
        if (status.enabled === on && body.childElementCount) {
          if (on) void devices.read();
          return;
        }
        on = status.enabled;
        if (on) showOn();
        else showOff();
        requestAnimationFrame(reveal);
      },
      (error) => context.notify(messageOf(error), "alert"),
    );
  };
  return { node, refresh };
}
