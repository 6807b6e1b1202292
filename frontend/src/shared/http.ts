//! The one HTTP client of the pages: JSON in and out, and every failure turned into words.
import { t } from "./i18n";

export class ApiError extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

/** Why access control turned a request away, if it did: 401 when the caller is nobody it knows
 *  (no session, a revoked device), 403 when its role may not do that. */
export function refusalOf(error: unknown): "not_authenticated" | "not_allowed" | null {
  if (!(error instanceof ApiError)) return null;
  return error.status === 401 ? "not_authenticated" : error.status === 403 ? "not_allowed" : null;
}

/** The service answers every error with a JSON `detail`; it is shown as it stands. */
export function detailOf(status: number, body: unknown): string {
  if (body && typeof body === "object" && "detail" in body) {
    const detail = (body as { detail: unknown }).detail;
    if (typeof detail === "string" && detail) return detail;
    if (Array.isArray(detail) && detail.length) return detail.map((d) => (typeof d === "string" ? d : d?.msg ?? JSON.stringify(d))).join(" ; ");
  }
  return t("error.http", { status });
}

export async function requestJson<T>(path: string, init: RequestInit = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(path, {
      ...init,
      headers: { Accept: "application/json", ...(typeof init.body === "string" ? { "Content-Type": "application/json" } : {}), ...init.headers },
    });
  } catch {
    throw new ApiError(0, t("error.network"));
  }
  const text = await response.text();
  let body: unknown = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = null;
  }
  if (!response.ok) throw new ApiError(response.status, detailOf(response.status, body));
  return body as T;
}

export const getJson = <T>(path: string) => requestJson<T>(path);

export function messageOf(error: unknown): string {
  if (error instanceof ApiError) return error.message;
  return t("error.unknown");
}
