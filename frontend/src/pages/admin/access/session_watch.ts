//! A manager's session can end under an open page: twelve hours unused, a password changed on
//! another device, access control turned on elsewhere. The first request refused for that sends
//! the page back to its login rather than leaving it to fail action after action.
import { accessView, readAccess } from "../../../shared/access";
import { refusalOf } from "../../../shared/http";

export function followRefusal(error: unknown): void {
  if (refusalOf(error) !== "not_authenticated") return;
  readAccess().then(
    (status) => accessView("admin", status) === "login" && location.reload(),
    () => undefined, // the refusal itself is already on show
  );
}
