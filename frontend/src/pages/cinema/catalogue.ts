//! The self-service catalogue: classes grouped under their program, in reading order.
import { compareTitles } from "../../shared/sort_order";
import { matchesQuery } from "../../shared/text_search";

export interface CatalogueVideo {
  id: number;
  title: string;
  program: string | null;
  duration_seconds: number | null;
  thumbnail_path: string | null;
}

export interface ProgramGroup {
  program: string | null;
  videos: CatalogueVideo[];
}


/** Programs in alphabetical order, classes without a program last; titles sorted in each. */
export function groupByProgram(videos: CatalogueVideo[]): ProgramGroup[] {
  const groups = new Map<string | null, CatalogueVideo[]>();
  for (const v of videos) {
    const key = v.program && v.program.trim() ? v.program.trim() : null;
    const list = groups.get(key) ?? [];
    list.push(v);
    groups.set(key, list);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a === null ? 1 : b === null ? -1 : compareTitles(a, b)))
    .map(([program, list]) => ({ program, videos: list.sort((x, y) => compareTitles(x.title, y.title)) }));
}

/** The classes a search typed on the screen finds, by title or program, as every list searches. */
export function findClasses(videos: CatalogueVideo[], query: string): CatalogueVideo[] {
  return query.trim() ? videos.filter((v) => matchesQuery(query, v.title, v.program)) : videos;
}

export { thumbnailName } from "../../shared/library_api";

export interface CinemaReportParams {
  title: string | null;
  program: string | null;
  position_seconds: number;
  duration_seconds: number;
  playing: boolean;
}

export function reportOf(video: CatalogueVideo | null, position: number, duration: number, playing: boolean): CinemaReportParams {
  return {
    title: video?.title ?? null,
    program: video?.program ?? null,
    position_seconds: Number.isFinite(position) ? position : 0,
    duration_seconds: Number.isFinite(duration) && duration > 0 ? duration : video?.duration_seconds ?? 0,
    playing,
  };
}
