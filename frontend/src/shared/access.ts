//! Who the page is to the service, and the /api/access routes. The service decides everything;
//! the page only picks what to show: its own controls, a login, or a way to pair the device.
import { requestJson } from "./http";

export type Role = "manager" | "coach" | "screen";

export interface AccessStatus {
  enabled: boolean;
  role: Role | null;
}

export interface PairingCode {
  code: string;
  expires_at: string;
  role: "coach" | "screen";
  name: string;
}

export interface PairedDevice {
  id: number | string;
  role: "coach" | "screen";
  name: string;
  created_at: string;
  last_used_at: string | null;
}

const post = <T>(path: string, body?: unknown) =>
  requestJson<T>(path, { method: "POST", ...(body === undefined ? {} : { body: JSON.stringify(body) }) });

export const readAccess = () => requestJson<AccessStatus>("/api/access");
export const enableAccess = (password: string) => post<AccessStatus>("/api/access/enable", { password });
export const disableAccess = (password: string) => post<AccessStatus>("/api/access/disable", { password });
export const logIn = (password: string) => post<AccessStatus>("/api/access/login", { password });
export const logOut = () => post<AccessStatus>("/api/access/logout");
export const confirmPassword = (password: string) => post<unknown>("/api/access/confirm", { password });
export const changePassword = (current: string, password: string) =>
  requestJson<unknown>("/api/access/password", { method: "PUT", body: JSON.stringify({ current_password: current, password }) });
export const createPairingCode = (role: "coach" | "screen", name: string) => post<PairingCode>("/api/access/pairing-codes", { role, name });
export const pairDevice = (code: string, name: string) => post<AccessStatus>("/api/access/pair", { code, name });
export const listDevices = () => requestJson<PairedDevice[]>("/api/access/devices");
export const revokeDevice = (id: PairedDevice["id"]) =>
  requestJson<{ message?: string }>(`/api/access/devices/${encodeURIComponent(String(id))}`, { method: "DELETE" });

/** The kinds of pages, as far as access goes: the administration, the remote, and the screens. */
export type PageKind = "admin" | "remote" | "screen";
/** What a page shows: itself, the manager's login, or the pairing of this device. */
export type AccessView = "page" | "login" | "pair";

/**
 * Off, everyone is a manager and every page is itself. On, the administration wants a manager
 * (anyone else gets the login), the remote a coach or a manager (a screen could not send one of
 * its commands), and a screen any role at all: the machine itself is one without pairing.
 */
export function accessView(kind: PageKind, status: AccessStatus): AccessView {
  if (!status.enabled) return "page";
  switch (kind) {
    case "admin":
      return status.role === "manager" ? "page" : "login";
    case "remote":
      return status.role === "manager" || status.role === "coach" ? "page" : "pair";
    case "screen":
      return status.role === null ? "pair" : "page";
  }
}

/** A pairing code is six digits; people type it with spaces or dashes in between. */
export function pairingCodeFrom(text: string | null | undefined): string | null {
  const digits = (text ?? "").replace(/[\s-]/g, "");
  return /^\d{6}$/.test(digits) ? digits : null;
}

/** The code a pairing address carries in `?pair=`, if it carries a valid one. */
export function pairCodeInAddress(search: string): string | null {
  return pairingCodeFrom(new URLSearchParams(search).get("pair"));
}

/** The same address without its `pair` member: once used, a code must not be sent again on reload. */
export function addressWithoutPair(href: string): string {
  const url = new URL(href);
  url.searchParams.delete("pair");
  return url.toString();
}
