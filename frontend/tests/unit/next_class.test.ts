import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../src/shared/i18n";
import { countdownWords, onlyNamed, pickOccurrence, readNextClass, sharedProgram, startWords } from "../../src/pages/kiosk/next_class";
import { NextClassWatch } from "../../src/pages/kiosk/next_class_watch";

const noDom = { querySelectorAll: () => [] } as unknown as ParentNode;
const at = (day: number, hour: number, minute = 0, second = 0) => new Date(2026, 11, day, hour, minute, second).getTime();
const row = (run_at: string, target_id: number, override_action: string | null = null) => ({ run_at, target_type: "video", target_id, program: null, override_action });

describe("kiosk's next class", () => {
  it("finds the run /next named: same instant whatever the offset, cancelled runs left out", () => {
    const rows = [
      row("2026-12-18T09:00:00+01:00", 1, "cancelled"),
      row("2026-12-18T08:00:00+00:00", 2),
      row("2026-12-18T09:00:00+01:00", 3),
      row("2026-12-18T09:01:00+01:00", 4),
    ];
    expect(pickOccurrence(rows, "2026-12-18T08:00:00+00:00")?.target_id).toBe(2);
    expect(pickOccurrence(rows.slice(2), "2026-12-18T08:00:00Z")?.target_id).toBe(3);
    expect(pickOccurrence([rows[0]], "2026-12-18T09:00:00+01:00")).toBeNull();
  });

  it("names a target by its title only when one has that title, and a playlist's programme only when all share it", () => {
    const videos = [{ title: "Yoga" }, { title: "Cardio" }, { title: "Cardio" }];
    expect(onlyNamed(videos, "Yoga", (v) => v.title)).toBe(videos[0]);
    expect(onlyNamed(videos, "Cardio", (v) => v.title)).toBeNull();
    expect(onlyNamed(videos, "Pilates", (v) => v.title)).toBeNull();
    expect(onlyNamed(videos, null, (v) => v.title)).toBeNull();
    expect(sharedProgram([{ program: "Cardio" }, { program: "Cardio" }])).toBe("Cardio");
    expect(sharedProgram([{ program: "Cardio" }, { program: null }])).toBeNull();
    expect(sharedProgram([{ program: "Cardio" }, { program: "Yoga" }])).toBeNull();
    expect(sharedProgram([])).toBeNull();
  });

  it.each([
    ["later today", at(18, 18, 30), at(18, 9, 0), "Aujourd’hui à 18:30", null],
    ["tomorrow, even a few minutes away", at(19, 0, 10), at(18, 23, 50), "Demain à 00:10", "Début dans 20:00"],
    ["further away", at(21, 7, 5), at(18, 9, 0), "Lundi 21 décembre à 07:05", null],
    ["in its last hour", at(18, 18, 30), at(18, 17, 47, 21), "Aujourd’hui à 18:30", "Début dans 42:39"],
    ["just over an hour away", at(18, 18, 30), at(18, 17, 29, 59), "Aujourd’hui à 18:30", null],
    ["at its time", at(18, 18, 30), at(18, 18, 30), "Aujourd’hui à 18:30", "C’est l’heure !"],
  ])("says when it starts: %s", (_name, runAt, now, when, countdown) => {
    setLanguage("fr", noDom);
    expect(startWords(runAt, now, "fr")).toBe(when);
    expect(countdownWords(runAt, now)).toBe(countdown);
  });

  it("says it in English too", () => {
    setLanguage("en", noDom);
    expect(startWords(at(19, 6, 15), at(18, 20, 0), "en")).toBe("Tomorrow at 06:15 AM");
    expect(countdownWords(at(18, 18, 30), at(18, 18, 0))).toBe("Starts in 30:00");
    setLanguage("fr", noDom);
  });
});

describe("reading the next class", () => {
  afterEach(() => vi.unstubAllGlobals());

  /** A service of a few routes: each path answers its status and body; anything else is a 404. */
  function serve(routes: Record<string, [number, unknown]>): string[] {
    const asked: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => {
      asked.push(url);
      const path = url.split("?")[0];
      const [status, body] = routes[path] ?? [404, { detail: "Not Found" }];
      return new Response(JSON.stringify(body), { status });
    });
    return asked;
  }

  it("takes the programme and the picture of the class the schedule starts", async () => {
    const asked = serve({
      "/api/schedule/next": [200, { run_at: "2026-12-18T18:30:00+01:00", title: "Cardio" }],
      "/api/schedule/occurrences": [200, [row("2026-12-18T18:30:00+01:00", 7)]],
      "/api/videos/7": [200, { title: "Cardio", program: "Body", thumbnail_path: "/data/thumbnails/cardio 7.jpg" }],
    });
    expect(await readNextClass("network")).toEqual({ runAt: "2026-12-18T18:30:00+01:00", title: "Cardio", program: "Body", thumbnail: "/api/thumbnails/cardio%207.jpg" });
    expect(asked[0]).toBe("/api/schedule/next?channel=network");
    const window = new URL(asked[1], "http://x").searchParams;
    expect([window.get("channel"), Date.parse(window.get("start")!), Date.parse(window.get("end")!) - Date.parse(window.get("start")!)]).toEqual(["network", Date.parse("2026-12-18T17:30:00Z"), 60_000]);
  });

  it("draws a playlist from its first class with a picture", async () => {
    serve({
      "/api/schedule/next": [200, { run_at: "2026-12-18T18:30:00+00:00", title: "Séance" }],
      "/api/schedule/occurrences": [200, [{ ...row("2026-12-18T18:30:00+00:00", 3), target_type: "playlist" }]],
      "/api/playlists/3": [200, { items: [{ video: { title: "A", program: "Yoga", thumbnail_path: null } }, { video: { title: "B", program: "Yoga", thumbnail_path: "b.jpg" } }] }],
    });
    expect(await readNextClass("cable")).toMatchObject({ title: "Séance", program: "Yoga", thumbnail: "/api/thumbnails/b.jpg" });
  });

  it("finds the class by its title when the schedule's targets are not the screen's to read", async () => {
    serve({
      "/api/schedule/next": [200, { run_at: "2026-12-18T18:30:00+00:00", title: "Yoga" }],
      "/api/schedule/occurrences": [403, { detail: "Réservé" }],
      "/api/videos": [200, [{ title: "Cardio", program: "Body", thumbnail_path: "c.jpg" }, { title: "Yoga", program: "Zen", thumbnail_path: "y.jpg" }]],
    });
    expect(await readNextClass("cable")).toMatchObject({ title: "Yoga", program: "Zen", thumbnail: "/api/thumbnails/y.jpg" });
  });

  it("still shows the title and time when the rest cannot be read, and nothing when no class comes", async () => {
    serve({
      "/api/schedule/next": [200, { run_at: "2026-12-18T18:30:00+00:00", title: "Yoga" }],
      "/api/schedule/occurrences": [200, [row("2026-12-18T18:30:00+00:00", 9)]],
      "/api/videos/9": [500, { detail: "Erreur" }],
    });
    expect(await readNextClass("cable")).toEqual({ runAt: "2026-12-18T18:30:00+00:00", title: "Yoga", program: null, thumbnail: null });
    serve({ "/api/schedule/next": [200, null] });
    expect(await readNextClass("cable")).toBeNull();
    serve({ "/api/schedule/next": [503, { detail: "Indisponible" }] });
    await expect(readNextClass("cable")).rejects.toThrow("Indisponible");
  });
});

describe("keeping the next class current", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  /** Each /next read waits until the test answers it; the other routes are refused, as to a screen. */
  function heldService() {
    const pending: ((body: unknown) => void)[] = [];
    vi.stubGlobal("fetch", (url: string) =>
      url.startsWith("/api/schedule/next")
        ? new Promise<Response>((done) => pending.push((body) => done(new Response(JSON.stringify(body), { status: 200 }))))
        : Promise.resolve(new Response(JSON.stringify({ detail: "Réservé" }), { status: 403 })),
    );
    return pending;
  }
  const settle = () => vi.advanceTimersByTimeAsync(0);

  it("keeps only the latest read, and reads again a second after the class has started", async () => {
    vi.useFakeTimers({ now: new Date("2026-12-18T17:00:00Z") });
    const pending = heldService();
    const seen: (string | null)[] = [];
    const watch = new NextClassWatch("cable", (next) => seen.push(next?.title ?? null));

    watch.refresh();
    watch.refresh();
    pending[1]({ run_at: "2026-12-18T17:10:00+00:00", title: "Yoga" });
    await settle();
    pending[0]({ run_at: "2026-12-18T17:05:00+00:00", title: "Ancien" });
    await settle();
    expect(seen).toEqual(["Yoga"]);

    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(pending).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(pending).toHaveLength(3);
    pending[2](null);
    await settle();
    expect(seen).toEqual(["Yoga", null]);
  });
});
