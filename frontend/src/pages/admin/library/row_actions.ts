//! The two actions every library row has: edit in place, and delete after a confirmation. Both
//! write through the service, then read the list again (and whatever else `then` names).
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import type { AdminContext } from "../section";
import { confirmAction } from "../widgets/confirm_dialog";
import { write } from "./library_actions";
import { type EditField, editForm, rowButton } from "./rows";

interface Reloadable {
  reload(): Promise<void>;
  render(): void;
}

interface RowAction {
  context: AdminContext;
  /** The row's name, for the button's accessible name and the confirmation. */
  name: string;
  path: string;
  list: () => Reloadable;
  then?: () => Promise<unknown>;
}

export function editAction(o: RowAction & { text: string; row: () => HTMLElement; fields: EditField[]; body: (values: Record<string, string>) => unknown }): HTMLButtonElement {
  return rowButton(o.text, o.name, () => {
    const form = editForm(
      o.fields,
      async (values) => {
        await write(o.context, o.path, "PUT", o.body(values), t("library.saved"));
        await Promise.all([o.list().reload(), o.then?.()]);
      },
      () => o.list().render(),
    );
    o.row().replaceWith(el("li", { class: "library-row editing" }, form));
  });
}

export function deleteAction(o: RowAction & { title: string }): HTMLButtonElement {
  return rowButton(t("common.delete"), o.name, async () => {
    if ((await confirmAction({ title: o.title, message: t("library.delete_confirm", { name: o.name }), action: t("common.delete") })) === null) return;
    await write(o.context, o.path, "DELETE", undefined).catch(() => undefined);
    await Promise.all([o.list().reload(), o.then?.()]);
  }, "danger");
}
