//! Which page a screen shows: the remote-driven kiosk or the self-service cinema.
import type { CinemaChannel } from "./protocol";

export type ScreenPage = "kiosk" | "cinema";
export type DisplayOutput = "kiosk" | "cinema";

/** The address a screen page must move to for this output, or null when it is already there. */
export function screenMove(page: ScreenPage, channel: CinemaChannel, output: unknown): string | null {
  const wanted: ScreenPage = output === "cinema" ? "cinema" : "kiosk";
  return wanted === page ? null : `/${wanted}?channel=${channel}`;
}
