//! Between the schedule form and the service: what the form holds, what the service is sent,
//! and the blanks caught before sending. The service's own refusals are shown as it words them.
import type { MessageKey } from "../../../shared/i18n";
import type { ScheduleChannel, ScheduleInput, ScheduleRecord, ScheduleType, TargetType } from "./schedule_api";
import { dateKey } from "./week";

export interface ScheduleFormValues {
  targetType: TargetType;
  targetId: string;
  channel: ScheduleChannel;
  kind: ScheduleType;
  /** The value of a datetime-local input: local wall-clock time. */
  runAt: string;
  days: number[];
  time: string;
  endTime: string;
  always: boolean;
  active: boolean;
}

export function blankValues(day: Date | null = null): ScheduleFormValues {
  return {
    targetType: "video",
    targetId: "",
    channel: "cable",
    kind: "recurring",
    runAt: day ? `${dateKey(day)}T09:00` : "",
    days: day ? [(day.getDay() + 6) % 7] : [],
    time: "09:00",
    endTime: "",
    always: false,
    active: true,
  };
}

const pad = (n: number) => String(n).padStart(2, "0");

/** A stored UTC instant as a datetime-local value. */
export function localInputValue(iso: string | null): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return `${dateKey(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function valuesOf(s: ScheduleRecord): ScheduleFormValues {
  return {
    targetType: s.target_type,
    targetId: String(s.target_id),
    channel: s.channel,
    kind: s.schedule_type,
    runAt: localInputValue(s.run_at),
    days: s.days_of_week ?? [],
    time: s.time_of_day ?? "09:00",
    endTime: s.end_time ?? "",
    always: s.is_24_7,
    active: s.active,
  };
}

/** The channels a target can play on: the radio for radio playlists, a screen otherwise. */
export function channelsFor(type: TargetType): ScheduleChannel[] {
  return type === "radio_playlist" ? ["radio"] : ["cable", "network"];
}

export type Checked = { input: ScheduleInput; problem?: undefined } | { input?: undefined; problem: MessageKey };

export function toScheduleInput(v: ScheduleFormValues): Checked {
  const targetId = Number(v.targetId);
  if (!v.targetId || !Number.isInteger(targetId) || targetId <= 0) return { problem: "schedule.form.no_target" };
  const allowed = channelsFor(v.targetType);
  const channel = allowed.includes(v.channel) ? v.channel : allowed[0];
  const radio = v.targetType === "radio_playlist";
  if (v.kind === "once") {
    const at = new Date(v.runAt);
    if (!v.runAt || Number.isNaN(at.getTime())) return { problem: "schedule.form.no_date" };
    return {
      input: { target_type: v.targetType, target_id: targetId, channel, schedule_type: "once", run_at: at.toISOString(), days_of_week: null, time_of_day: null, active: v.active, end_time: null, is_24_7: false },
    };
  }
  if (!v.days.length) return { problem: "schedule.form.no_day" };
  if (!v.time) return { problem: "schedule.form.no_time" };
  return {
    input: {
      target_type: v.targetType,
      target_id: targetId,
      channel,
      schedule_type: "recurring",
      run_at: null,
      days_of_week: [...new Set(v.days)].sort((a, b) => a - b),
      time_of_day: v.time,
      active: v.active,
      end_time: radio && !v.always && v.endTime ? v.endTime : null,
      is_24_7: radio && v.always,
    },
  };
}
