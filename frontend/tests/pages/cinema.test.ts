// The self-service cinema against the real service: the catalogue by program, a touch plays a
// class, the page reports what it plays and obeys cinema commands.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { importVideo, makeVideo } from "./support/media";
import { Peer } from "./support/peer";
import { PageService } from "./support/service";

const service = new PageService();
let cinema: Screen;
let remote: Peer;
/** A picture of the screen for a person to look at, when ZORVEL_SCREENSHOTS names a folder. */
const look = (name: string) => screenshots(cinema.page, `cinema-${name}`, [[1920, 1080]], { width: 1920, height: 1080 });

const player = () =>
  cinema.page.evaluate(() => {
    const v = document.querySelector<HTMLVideoElement>("#cinema-video")!;
    return { paused: v.paused, time: v.currentTime, src: v.getAttribute("src") };
  });

beforeAll(async () => {
  const media = mkdtempSync(join(tmpdir(), "zorvel-media-"));
  await service.start();
  await importVideo(service, makeVideo(join(media, "a.mp4"), 8), "Gainage <img src=x onerror=alert(1)>", "Renfo");
  await importVideo(service, makeVideo(join(media, "b.mp4"), 3), "Sans programme", null);
  remote = await Peer.connect(service.origin);
  // The network screen runs the self-service page; otherwise the page moves itself to the kiosk.
  await service.json("/api/settings/display-output", {
    method: "PUT",
    body: JSON.stringify({ channel: "network", output: "cinema" }),
  });
  cinema = await openScreen(`${service.origin}/cinema?channel=network`);
});

afterAll(async () => {
  remote?.close();
  await cinema?.close();
  await service.dispose();
});

describe("self-service cinema", () => {
  it("lists classes by title under their program, as text", async () => {
    const renfo = cinema.page.locator("section.program", { has: cinema.page.getByRole("heading", { name: "Renfo" }) });
    await renfo.getByRole("button", { name: /Gainage/ }).waitFor({ timeout: 10_000 });
    expect(await renfo.getByRole("button").first().locator(".card-title").textContent()).toBe("Gainage <img src=x onerror=alert(1)>");
    expect(await cinema.page.getByRole("heading", { name: "Autres cours" }).count()).toBe(1);
    expect(await cinema.page.locator(".card-title img").count()).toBe(0);
    await look("catalogue");
  });

  it("plays a touched title and reports it, at least once a second while it plays", async () => {
    const started = remote.next((m) => m.event === "cinema_state" && m.channel === "network" && m.data.playing === true);
    await cinema.page.getByRole("button", { name: /Gainage/ }).click();
    const report = await started;
    expect(report.data.title).toBe("Gainage <img src=x onerror=alert(1)>");
    expect(report.data.program).toBe("Renfo");
    await waitForValue(cinema.page, player, (p) => !p.paused && p.time > 0.3, 10_000, "the class playing");
    await look("playing");
    const first = remote.messages.length;
    await remote.next((m) => m.event === "cinema_state" && m.data.playing && m.data.position_seconds > 1, 5000);
    await remote.next((m) => m.event === "cinema_state" && m.data.playing, 2500);
    expect(remote.messages.length).toBeGreaterThan(first);
  });

  it("obeys pause, seek and play from the service and reports each", async () => {
    const paused = remote.next((m) => m.event === "cinema_state" && m.data.playing === false);
    remote.send("cinema_command", { channel: "network", action: "pause" });
    await paused;
    expect((await player()).paused).toBe(true);
    await look("paused");
    const sought = remote.next((m) => m.event === "cinema_state" && Math.abs(m.data.position_seconds - 5) < 0.5);
    remote.send("cinema_command", { channel: "network", action: "seek", position_seconds: 5 });
    await sought;
    remote.send("cinema_command", { channel: "network", action: "play" });
    await waitForValue(cinema.page, player, (p) => !p.paused, 10_000, "playing again");
    const stopped = remote.next((m) => m.event === "cinema_state" && m.data.playing === false);
    remote.send("cinema_command", { channel: "network", action: "stop" });
    await stopped;
    await cinema.page.locator("#catalogue").waitFor({ state: "visible" });
  });

  it("asked nothing from outside the service", () => {
    expect(cinema.foreignRequests).toEqual([]);
  });
});
