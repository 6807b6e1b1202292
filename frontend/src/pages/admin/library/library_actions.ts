//! The library's writes, each ending in a notice: the service's own words on failure.
import { requestJson, messageOf } from "../../../shared/http";
import { followRefusal } from "../access/session_watch";
import type { AdminContext } from "../section";

/** Runs one write; says `done` (or the service's message) as news, a failure as an alert. Resolves
 *  with the answer, or rejects after the alert so that callers can keep a form open. */
export async function write<T>(context: AdminContext, path: string, method: string, body: unknown, done?: string): Promise<T> {
  try {
    const answer = await requestJson<T>(path, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
    const said = (answer as { message?: unknown } | null)?.message;
    context.notify(done ?? (typeof said === "string" ? said : ""), "status");
    return answer;
  } catch (error) {
    context.notify(messageOf(error), "alert");
    followRefusal(error);
    throw error;
  }
}
