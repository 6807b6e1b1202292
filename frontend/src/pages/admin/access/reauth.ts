//! The password asked again before what cannot be undone (resets, restore, uninstall, update):
//! the service lets these through only within minutes of a login or of a confirmed password.
import { confirmPassword, readAccess } from "../../../shared/access";
import { messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import type { AdminContext } from "../section";
import { askPassword } from "../widgets/password_dialog";

/** Resolves true when the operation may go ahead: access control is off, or the password was
 *  confirmed just now; false when the person gave up or the service could not be asked. */
export async function confirmIdentity(context: AdminContext): Promise<boolean> {
  let enabled: boolean;
  try {
    // Asked now rather than remembered: another manager may have turned access control on or off.
    enabled = (await readAccess()).enabled;
  } catch (error) {
    context.notify(messageOf(error), "alert");
    return false;
  }
  if (!enabled) return true;
  return askPassword({ title: t("access.reauth_title"), message: t("access.reauth_message"), action: t("access.reauth_action"), submit: confirmPassword });
}
