//! Where a device goes to pair, and how long its code still holds: plain functions of the
//! administration's address, the settings' network address and the clock.
import { formatClock } from "../../../shared/media_urls";
import type { MessageKey } from "../../../shared/i18n";

/** The pages a screen can be paired for; a coach's phone always opens the remote. */
export const SCREEN_TARGETS = ["kiosk_cable", "kiosk_network", "cinema_cable", "cinema_network", "radio"] as const;
export type ScreenTarget = (typeof SCREEN_TARGETS)[number];
export type PairingTarget = "remote" | ScreenTarget;

export const targetLabel = (target: ScreenTarget): MessageKey => `access.page.${target}`;

const PATHS: Record<PairingTarget, { path: string; channel?: "cable" | "network" }> = {
  remote: { path: "/remote/" },
  kiosk_cable: { path: "/kiosk/", channel: "cable" },
  kiosk_network: { path: "/kiosk/", channel: "network" },
  cinema_cable: { path: "/cinema/", channel: "cable" },
  cinema_network: { path: "/cinema/", channel: "network" },
  radio: { path: "/radio/" },
};

/** Every page a device of the studio opens, in the order people look for them. */
export const PAGE_TARGETS: readonly PairingTarget[] = [...SCREEN_TARGETS, "remote"];

function addressOf(origin: string, target: PairingTarget, extra: Record<string, string>): string {
  const { path, channel } = PATHS[target];
  const query = new URLSearchParams();
  if (channel) query.set("channel", channel);
  for (const [name, value] of Object.entries(extra)) query.set(name, value);
  const search = query.toString();
  return `${origin.replace(/\/+$/, "")}${path}${search ? `?${search}` : ""}`;
}

/** The address of a page at `origin`, its channel included. */
export const pageAddress = (origin: string, target: PairingTarget) => addressOf(origin, target, {});

/** The address the device opens (the QR code's content): the page, its channel, and the code. */
export const pairingAddress = (origin: string, target: PairingTarget, code: string) => addressOf(origin, target, { pair: code });

const LOOPBACK = /^(localhost|127(\.\d+){3}|\[::1\])$/i;

/**
 * The origin other devices reach the service at. The administration opened on the machine itself
 * reads 127.0.0.1, which means the phone itself to a phone: the network address the settings
 * report is the one to give then.
 */
export function pairingOrigin(page: { protocol: string; hostname: string; origin: string }, network: { local_ip: string | null; port: number } | null): string {
  if (!LOOPBACK.test(page.hostname) || !network?.local_ip) return page.origin;
  return `${page.protocol}//${network.local_ip}:${network.port}`;
}

/** How long a code holds: ten minutes, as the service keeps it. */
export const CODE_VALIDITY_MS = 10 * 60 * 1000;

/**
 * The local instant a code expires at. The service's instant is read against this device's
 * clock; a clock that disagrees with the service's by more than the validity itself would show a
 * code already dead or good for hours, so the validity counts from now then.
 */
export function codeDeadline(expiresAt: string, nowMs: number): number {
  const left = Date.parse(expiresAt) - nowMs;
  if (!Number.isFinite(left) || left <= 0 || left > CODE_VALIDITY_MS + 60_000) return nowMs + CODE_VALIDITY_MS;
  return nowMs + left;
}

/** The countdown line under a code: whole seconds left (rounded up), or expired. */
export function countdown(deadlineMs: number, nowMs: number): { expired: boolean; text: string } {
  const seconds = Math.ceil((deadlineMs - nowMs) / 1000);
  return seconds > 0 ? { expired: false, text: formatClock(seconds) } : { expired: true, text: "" };
}
