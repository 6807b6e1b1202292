//! What the self-service cinema holds: the catalogue as the service last gave it, and the class
//! that a person chose and that plays now.
import { type StateStore, createStore } from "../../shared/state_store";
import type { CatalogueVideo } from "./catalogue";

export interface CinemaPageState {
  /** The classes as last read; a failed read keeps the list the screen had. */
  library: CatalogueVideo[];
  libraryState: "loading" | "ready" | "failed";
  /** The next attempt at reading the library after a failure. */
  libraryRetry: ReturnType<typeof setTimeout> | null;
  /** The words typed in the catalogue's search; "" shows every class. */
  query: string;
  /** The class on screen, or null while the catalogue shows. */
  current: CatalogueVideo | null;
}

export type CinemaStore = StateStore<CinemaPageState>;

export function createCinemaStore(): CinemaStore {
  return createStore<CinemaPageState>({ library: [], libraryState: "loading", libraryRetry: null, query: "", current: null });
}
