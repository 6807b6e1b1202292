//! What a schedule can start: the library's videos, video playlists and radio playlists, with
//! how long each plays, so that the calendar draws a class as long as it lasts.
import { t } from "../../../shared/i18n";
import { library } from "../../../shared/library_api";
import { sortedByTitle } from "../../../shared/sort_order";
import type { Choice } from "./form_fields";
import type { Occurrence, TargetType } from "./schedule_api";

interface Target {
  id: number;
  label: string;
  seconds: number | null;
}

export class ScheduleTargets {
  private byType: Record<TargetType, Target[]> = { video: [], playlist: [], radio_playlist: [] };

  async reload(): Promise<void> {
    const [videos, playlists, radio] = await Promise.all([library.videos(), library.playlists(), library.radioPlaylists()]);
    // The choices in the order every list of titles has.
    const inOrder = (targets: Target[]) => sortedByTitle(targets, (x) => x.label);
    this.byType = {
      video: inOrder(videos.map((v) => ({ id: v.id, label: v.program ? `${v.title} — ${v.program}` : v.title, seconds: v.duration_seconds }))),
      playlist: inOrder(playlists.map((p) => ({ id: p.id, label: p.name, seconds: p.total_duration_seconds }))),
      radio_playlist: inOrder(radio.map((p) => ({ id: p.id, label: p.name, seconds: p.total_duration_seconds }))),
    };
  }

  choices(type: TargetType): Choice[] {
    return [{ value: "", label: t("schedule.form.no_target") }, ...this.byType[type].map((x) => ({ value: String(x.id), label: x.label }))];
  }

  /** Minutes the occurrence's target plays, or null when unknown. */
  minutes(o: Occurrence): number | null {
    const found = this.byType[o.target_type]?.find((x) => x.id === o.target_id);
    return found?.seconds ? found.seconds / 60 : null;
  }
}
