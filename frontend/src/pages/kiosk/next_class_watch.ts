//! Keeps the kiosk's next class current. The service says nothing when a schedule is created,
//! changed or deleted, so the waiting screen reads it again now and then, whenever the channel
//! comes back to waiting, and once the class it shows has started.
import type { CinemaChannel } from "../../shared/protocol";
import { type NextClass, readNextClass } from "./next_class";

/** A minute: a class added in the administration shows soon enough, and the service is not pestered. */
export const NEXT_CLASS_REREAD_MS = 60_000;
/** When the screen's clock runs ahead of the service's, the class is still "next" just after its time. */
const LATE_START_RETRY_MS = 15_000;
/** setTimeout cannot wait longer; a class further away is met by the periodic reads. */
const LONGEST_TIMER_MS = 2 ** 31 - 1;

export class NextClassWatch {
  private reads = 0;
  private startTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly channel: CinemaChannel,
    private readonly found: (next: NextClass | null) => void,
  ) {}

  /** Reads the next class; answers may cross, so only the latest read counts. A failed read
   *  keeps what is shown: a cut connection is no reason to say there is no class. */
  refresh(): void {
    const mine = ++this.reads;
    readNextClass(this.channel).then(
      (next) => {
        if (mine !== this.reads) return;
        this.found(next);
        this.armStart(next);
      },
      () => undefined,
    );
  }

  private armStart(next: NextClass | null): void {
    if (this.startTimer) clearTimeout(this.startTimer);
    this.startTimer = null;
    if (!next) return;
    const left = Date.parse(next.runAt) - Date.now();
    if (left > LONGEST_TIMER_MS) return;
    // A second past the start, so that the service has moved on to the class after it.
    this.startTimer = setTimeout(() => this.refresh(), left > 0 ? left + 1000 : LATE_START_RETRY_MS);
  }
}
