//! System: the logs, backups, resets and updates.
import { el } from "../../../shared/dom";
import type { AdminSection } from "../section";
import { textOf } from "../shell/language";
import { activityLog, technicalLog } from "./logs";
import { backupCard, resetsCard, updatesCard } from "./maintenance";

let refresh: () => void = () => undefined;

export const systemSection: AdminSection = {
  id: "system",
  label: "admin.section.system",
  mount(panel, context) {
    const activity = activityLog(context);
    const technical = technicalLog(context);
    panel.append(
      textOf("h2", "admin.section.system", { class: "section-title" }),
      activity.node,
      technical.node,
      el("div", { class: "card-grid" }, backupCard(context), resetsCard(context), updatesCard(context)),
    );
    refresh = () => {
      void activity.read();
      void technical.read();
    };
    refresh();
  },
  shown: () => refresh(),
};
