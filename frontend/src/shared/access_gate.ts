//! The first thing the remote and the screens do: ask the service who this device is, then start
//! the page, or show how to pair the device when access control wants it paired first.
import { type AccessStatus, accessView, readAccess } from "./access";
import { showPairing } from "./pairing_view";

const RETRY_MS = 5000;

/** Runs `start` (the page itself, loaded only then) unless this device must be paired first. */
export async function startWhenPaired(kind: "remote" | "screen", start: () => Promise<unknown>): Promise<void> {
  let status: AccessStatus | null = null;
  try {
    status = await readAccess();
  } catch (error) {
    // The service is not up yet (a screen that boots first) or answers oddly: the page starts and
    // reconnects as it always does; the service still judges every request it makes.
    console.warn("accès : état inconnu, la page démarre", error);
  }
  if (status && accessView(kind, status) === "pair") {
    await showPairing(kind);
    return;
  }
  try {
    await start();
  } catch (error) {
    // The page's own code did not arrive (the service restarted just then): nobody may be there
    // to reload an unattended screen, so it tries the whole page again shortly.
    console.error("la page n’a pas pu se charger, nouvel essai", error);
    setTimeout(() => location.reload(), RETRY_MS);
  }
}
