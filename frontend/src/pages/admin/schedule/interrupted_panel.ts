//! The class a schedule cut short (or kept from starting) on each screen, to resume or let go.
import { el } from "../../../shared/dom";
import { messageOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { formatClock } from "../../../shared/media_urls";
import { actionButton } from "./form_fields";
import { type InterruptedClass, scheduleApi } from "./schedule_api";

const CHANNELS = ["cable", "network"] as const;

export function describeInterrupted(channel: "cable" | "network", row: InterruptedClass | null): string {
  const name = t(`schedule.channel.${channel}`);
  if (!row) return t("schedule.interrupted_none", { channel: name });
  const title = row.title ?? t("schedule.untitled");
  if (row.cause === "coach_priority") return t("schedule.interrupted_coach", { channel: name, title });
  return t("schedule.interrupted_schedule", { channel: name, title, position: formatClock(row.position_seconds) });
}

export class InterruptedPanel {
  readonly list = el("ul", { class: "interrupted" });

  constructor(private readonly notify: (text: string, kind: "status" | "alert") => void) {}

  async reload(): Promise<void> {
    const rows = await Promise.all(CHANNELS.map((c) => scheduleApi.interrupted(c).catch(() => null)));
    this.list.replaceChildren(...CHANNELS.map((channel, i) => {
      const row = rows[i];
      const name = t(`schedule.channel.${channel}`);
      return el("li", {},
        el("span", {}, describeInterrupted(channel, row)),
        row ? el("span", { class: "actions" },
          actionButton(t("schedule.resume"), t("schedule.resume_on", { channel: name }), () => void this.act(() => scheduleApi.resume(channel)), "primary"),
          actionButton(t("schedule.dismiss"), t("schedule.dismiss_on", { channel: name }), () => void this.act(() => scheduleApi.dismiss(channel)))) : null);
    }));
  }

  private async act(call: () => Promise<{ message: string }>): Promise<void> {
    try {
      const { message } = await call();
      this.notify(message, "status");
    } catch (error) {
      this.notify(messageOf(error), "alert");
    }
    await this.reload();
  }
}
