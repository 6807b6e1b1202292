//! What the radio's three parts share: a way to say how a change went, then read the part again.
import { messageOf } from "../../../shared/http";
import { type Notify, perform } from "../schedule/form_fields";

export abstract class Panel {
  constructor(protected readonly notify: Notify) {}

  abstract reload(): Promise<void>;

  /** A change from a row's button: its outcome in a notice, then the part read again. */
  protected async act(call: () => Promise<unknown>, done?: string): Promise<void> {
    await perform(this.notify, call, done);
    await this.reload();
  }

  /** A form's change: a refusal stays under the form, in the service's words, until the next try. */
  protected async submit(error: HTMLElement, call: () => Promise<void>): Promise<void> {
    error.textContent = "";
    try {
      await call();
    } catch (e) {
      error.textContent = messageOf(e);
    }
  }
}
