//! The schedule records as the service answers them, and the calls that change them.
import { getJson, requestJson } from "../../../shared/http";

export type TargetType = "video" | "playlist" | "radio_playlist";
export type ScheduleChannel = "cable" | "network" | "radio";
export type ScheduleType = "once" | "recurring";

export interface ScheduleRecord {
  id: number;
  channel: ScheduleChannel;
  target_type: TargetType;
  target_id: number;
  target_title: string | null;
  target_program: string | null;
  schedule_type: ScheduleType;
  run_at: string | null;
  days_of_week: number[] | null;
  time_of_day: string | null;
  active: boolean;
  override_count: number;
  end_time: string | null;
  is_24_7: boolean;
}

export interface ScheduleInput {
  target_type: TargetType;
  target_id: number;
  channel: ScheduleChannel;
  schedule_type: ScheduleType;
  run_at: string | null;
  days_of_week: number[] | null;
  time_of_day: string | null;
  active: boolean;
  end_time: string | null;
  is_24_7: boolean;
}

export interface Occurrence {
  schedule_id: number;
  channel: ScheduleChannel;
  schedule_type: ScheduleType;
  run_at: string;
  target_type: TargetType;
  target_id: number;
  title: string | null;
  program: string | null;
  is_override: boolean;
  override_action: "cancelled" | "replaced" | null;
  override_id: number | null;
}

export interface OverrideInput {
  occurrence_date: string;
  action: "cancelled" | "replaced";
  replacement_target_type: TargetType | null;
  replacement_target_id: number | null;
}

export interface InterruptedClass {
  id: number;
  cause: string | null;
  channel: string | null;
  interrupted_at: string;
  video_id: number | null;
  title: string | null;
  position_seconds: number | null;
  target_type: string | null;
  target_id: number | null;
}

const send = <T>(method: string, path: string, body?: unknown) =>
  requestJson<T>(path, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });

export const scheduleApi = {
  list: () => getJson<ScheduleRecord[]>("/api/schedule"),
  occurrences: (start: Date, end: Date) =>
    getJson<Occurrence[]>(`/api/schedule/occurrences?start=${encodeURIComponent(start.toISOString())}&end=${encodeURIComponent(end.toISOString())}`),
  create: (input: ScheduleInput) => send<ScheduleRecord>("POST", "/api/schedule", input),
  update: (id: number, input: ScheduleInput) => send<ScheduleRecord>("PUT", `/api/schedule/${id}`, input),
  remove: (id: number) => send<{ message: string }>("DELETE", `/api/schedule/${id}`),
  addOverride: (id: number, input: OverrideInput) => send<{ id: number }>("POST", `/api/schedule/${id}/overrides`, input),
  removeOverride: (id: number, overrideId: number) => send<{ message: string }>("DELETE", `/api/schedule/${id}/overrides/${overrideId}`),
  interrupted: (channel: "cable" | "network") => getJson<InterruptedClass | null>(`/api/playback/interrupted?channel=${channel}`),
  resume: (channel: "cable" | "network") => send<{ message: string }>("POST", `/api/playback/interrupted/resume?channel=${channel}`),
  dismiss: (channel: "cable" | "network") => send<{ message: string }>("DELETE", `/api/playback/interrupted?channel=${channel}`),
};
