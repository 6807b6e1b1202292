// Access control from the pages, against the real service: the administration turns it on from
// its settings and then wants a login; a coach's phone pairs with a code and runs the remote but
// is refused what only a manager may do, until it is revoked; a screen pairs from the address of
// its QR code; the password is asked again before a reset; failed logins end in a hold-back; and
// a kiosk on the machine itself keeps playing with no pairing at all.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { type Screen, openScreen, screenshots, waitForValue } from "./support/browser";
import { seriousViolations } from "./support/audit";
import { pressOn } from "./support/keyboard";
import { importVideo, makeVideo } from "./support/media";
import { Peer } from "./support/peer";
import { PageService } from "./support/service";

const PASSWORD = "Studio du lac, 7 h";
const media = mkdtempSync(join(tmpdir(), "zorvel-access-"));

/** What a page's own fetch gets: the status, with the page's cookies. */
const statusOf = (page: Page, path: string, method = "GET") =>
  page.evaluate(async ([path, method]) => (await fetch(path, { method, headers: { "Content-Type": "application/json" }, body: method === "GET" ? undefined : "{}" })).status, [path, method]);
const accessOf = (page: Page) => page.evaluate(async () => (await fetch("/api/access")).json());

describe("access control seen from other devices on the studio network", () => {
  // 127.0.0.1 stands for the Wi-Fi here: no page is trusted as the machine's own screen.
  const service = new PageService({ ZORVEL_PAGE_SERVICE_LOOPBACK_IS_REMOTE: "1" });
  const screens: Screen[] = [];
  let admin: Page;
  let phone: Screen;
  let phonePage: Page;
  let video: number;
  let watcher: Peer;

  const open = async (url: string, viewport?: { width: number; height: number }) => {
    const screen = await openScreen(url, viewport);
    screens.push(screen);
    return screen;
  };
  /** A new page of the same browser (same cookies) in place of one left reloading by a restart. */
  const reopen = async (old: Page, url: string) => {
    const page = await old.context().newPage();
    await page.setViewportSize(old.viewportSize()!);
    await page.goto(url);
    await old.close();
    return page;
  };
  const section = (name: string) => admin.getByRole("navigation").getByRole("link", { name, exact: true }).click();
  const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
  const picture = (page: Page, name: string, size: [number, number]) => screenshots(page, `access-${name}`, [size], { width: size[0], height: size[1] });

  /** Creates a pairing code in the Access panel and reads it, with the address its QR code holds. */
  const pairingCode = async (kind: "Associer un téléphone" | "Associer un écran", name: string, page?: string) => {
    await section("Réglages");
    await button(admin, kind).click();
    await admin.getByLabel("Nom de l’appareil").fill(name);
    if (page) await admin.getByLabel("Page à ouvrir sur l’écran").selectOption({ label: page });
    await button(admin, "Créer le code").click();
    const digits = admin.locator(".pair-digits .pair-code");
    await digits.waitFor();
    const code = (await digits.textContent())!;
    expect(code).toMatch(/^\d{6}$/);
    await admin.getByText(/^Expire dans (10:00|9:\d\d)$/).waitFor();
    const qr = admin.getByRole("img", { name: /^Code QR de l’adresse / });
    expect(await qr.evaluate((svg) => svg.tagName.toLowerCase())).toBe("svg");
    // The administration runs on 127.0.0.1 here: the address given to other devices is the one the
    // settings report on the network, when there is one. The test's devices reach the same service
    // at 127.0.0.1, so they open the address's page on it.
    const address = new URL((await admin.locator(".pair-qr figcaption").textContent())!);
    const network = await admin.evaluate(async () => (await (await fetch("/api/settings")).json()).network);
    expect(address.origin).toBe(network.local_ip ? `http://${network.local_ip}:${network.port}` : service.origin);
    return { code, page: address.pathname + address.search };
  };

  beforeAll(async () => {
    await service.start();
    video = await importVideo(service, makeVideo(join(media, "cardio.mp4"), 3, 440), "Cardio", "Cardio");
    watcher = await Peer.connect(service.origin);
    admin = (await open(`${service.origin}/`, { width: 1280, height: 800 })).page;
  }, 180_000);

  afterAll(async () => {
    watcher?.close();
    for (const s of screens) await s.close();
    await service.dispose();
  });

  it("says on every section that anyone can do everything, and leads to the Access panel", async () => {
    const notice = admin.getByRole("complementary", { name: /Contrôle d’accès désactivé/ });
    await notice.waitFor();
    await section("Système");
    await notice.waitFor();
    await pressOn(notice.getByRole("button", { name: "Protéger par un mot de passe" }));
    await admin.getByRole("heading", { name: "Accès", exact: true }).waitFor();
    await waitForValue(admin, () => admin.evaluate(() => [location.hash, document.activeElement?.textContent]), (v) => v[1] === "Accès", 10_000, "the Access panel in focus");
    expect(await admin.evaluate(() => location.hash)).toBe("#settings/access");
    expect(await seriousViolations(admin)).toEqual([]);
  });

  it("turns access control on with a password typed twice, after refusing a short and a common one", async () => {
    const first = admin.getByLabel("Nouveau mot de passe", { exact: true });
    const second = admin.getByLabel("Répétez le mot de passe");
    await first.fill("court");
    await second.fill("court");
    await button(admin, "Activer le contrôle d’accès").click();
    await admin.getByRole("alert").filter({ hasText: "au moins 10 caractères" }).waitFor();
    // Long enough, but among the first a guesser tries: the service says so, in its own words.
    await first.fill("motdepasse123");
    await second.fill("motdepasse123");
    const refused = admin.waitForResponse((r) => r.url().endsWith("/api/access/enable"));
    await button(admin, "Activer le contrôle d’accès").click();
    const answer = await refused;
    expect(answer.status()).toBe(400);
    await admin.getByRole("alert").filter({ hasText: (await answer.json()).detail }).waitFor();
    await first.fill(PASSWORD);
    await second.fill(`${PASSWORD}!`);
    await button(admin, "Activer le contrôle d’accès").click();
    await admin.getByRole("alert").filter({ hasText: "ne sont pas identiques" }).waitFor();
    await second.fill(PASSWORD);
    await button(admin, "Activer le contrôle d’accès").click();
    await button(admin, "Se déconnecter").waitFor();
    expect(await accessOf(admin)).toEqual({ enabled: true, role: "manager" });
    expect(await admin.getByRole("complementary", { name: /Contrôle d’accès désactivé/ }).count()).toBe(0);
  });

  it("shows only a login once logged out, says why a password is refused, and logs in by keyboard", async () => {
    await button(admin, "Se déconnecter").click();
    const password = admin.getByLabel("Mot de passe", { exact: true });
    await password.waitFor();
    expect(await admin.getByRole("navigation").count()).toBe(0);
    expect(await statusOf(admin, "/api/settings")).toBe(401);
    expect(await seriousViolations(admin)).toEqual([]);
    await picture(admin, "login", [1280, 800]);

    expect(await admin.evaluate(() => document.activeElement?.id)).toBe("login-password");
    await admin.keyboard.type("pas le bon mot de passe");
    const refused = admin.waitForResponse((r) => r.url().endsWith("/api/access/login"));
    await admin.keyboard.press("Enter");
    const answer = await refused;
    expect(answer.status()).toBe(401);
    await admin.getByRole("alert").filter({ hasText: (await answer.json()).detail }).waitFor();

    await password.fill(PASSWORD);
    await pressOn(button(admin, "Se connecter"));
    await admin.getByRole("navigation").waitFor();
    expect(await accessOf(admin)).toEqual({ enabled: true, role: "manager" });
  });

  it("pairs a coach's phone by its code, typed on the phone's pairing form by keyboard", async () => {
    const { code, page } = await pairingCode("Associer un téléphone", "Téléphone de Léa");
    expect(page).toBe(`/remote/?pair=${code}`);
    await picture(admin, "code", [1280, 800]);

    phone = await open(`${service.origin}/remote`, { width: 390, height: 844 });
    phonePage = phone.page;
    const field = phonePage.getByLabel("Code à 6 chiffres");
    await field.waitFor();
    expect(await phonePage.getByRole("tablist").count()).toBe(0);
    expect(await seriousViolations(phonePage)).toEqual([]);
    await picture(phonePage, "pairing", [390, 844]);

    // A wrong code is refused in the service's words, and the form stays.
    await field.focus();
    await phonePage.keyboard.type(code === "000000" ? "111111" : "000000");
    const refused = phonePage.waitForResponse((r) => r.url().endsWith("/api/access/pair"));
    await phonePage.keyboard.press("Enter");
    const answer = await refused;
    expect(answer.status()).toBe(401);
    await phonePage.getByRole("alert").filter({ hasText: (await answer.json()).detail }).waitFor();

    await field.fill("");
    await field.focus();
    await phonePage.keyboard.type(code);
    await phonePage.keyboard.press("Tab");
    await phonePage.keyboard.type("Léa");
    await phonePage.keyboard.press("Enter");
    await phonePage.getByRole("tab", { name: "Écran câblé" }).waitFor();
    expect(await accessOf(phonePage)).toEqual({ enabled: true, role: "coach" });

    await button(admin, "Terminé").click();
    await admin.locator(".device-row", { hasText: "Léa" }).filter({ hasText: "Téléphone de coach" }).waitFor();
  });

  it("lets the coach read the library but refuses a deletion and a reset", async () => {
    expect(await statusOf(phonePage, "/api/videos")).toBe(200);
    expect(await statusOf(phonePage, `/api/videos/${video}`, "DELETE")).toBe(403);
    expect(await statusOf(phonePage, "/api/settings/system/reset", "POST")).toBe(403);
    expect(await statusOf(admin, "/api/videos")).toBe(200);
  });

  it("pairs a screen from the address of its QR code, with nothing to type", async () => {
    const { code, page } = await pairingCode("Associer un écran", "Télé du fond", "Écran réseau");
    expect(page).toBe(`/kiosk/?channel=network&pair=${code}`);
    const tv = await open(service.origin + page);
    // Paired, the screen opens its page again without the code, which is used up.
    await tv.page.waitForURL((url) => !url.searchParams.has("pair"));
    expect(new URL(tv.page.url()).searchParams.get("channel")).toBe("network");
    await tv.page.locator("#idle-screen").waitFor({ state: "visible" });
    expect(await accessOf(tv.page)).toEqual({ enabled: true, role: "screen" });
    await button(admin, "Terminé").click();
    await admin.locator(".device-row", { hasText: "Télé du fond" }).filter({ hasText: "Écran" }).waitFor();
    expect(tv.foreignRequests).toEqual([]);
  });

  it("asks the password again before a wipe (after its phrase) and before the screens are reset, refusing a wrong one", async () => {
    await section("Système");
    // The wipe keeps its phrase; the password comes after it, and giving up there sends nothing.
    const wipes: string[] = [];
    admin.on("request", (r) => {
      if (r.url().endsWith("/api/settings/system/reset-data")) wipes.push(r.method());
    });
    await button(admin, "Remettre à zéro les données").click();
    const phrase = admin.getByRole("dialog");
    await phrase.getByRole("textbox").fill("REINITIALISER");
    await phrase.getByRole("button", { name: "Remettre à zéro les données" }).click();
    const asked = admin.getByRole("dialog", { name: "Mot de passe" });
    await asked.getByRole("button", { name: "Annuler" }).click();
    await asked.waitFor({ state: "detached" });
    expect(wipes).toEqual([]);

    await button(admin, "Synchroniser les écrans").click();
    await admin.getByRole("dialog").getByRole("button", { name: "Synchroniser les écrans" }).click();
    const dialog = admin.getByRole("dialog", { name: "Mot de passe" });
    await dialog.waitFor();
    expect(await seriousViolations(admin)).toEqual([]);
    await dialog.getByLabel("Mot de passe").fill("pas le bon mot de passe");
    const refused = admin.waitForResponse((r) => r.url().endsWith("/api/access/confirm"));
    await dialog.getByRole("button", { name: "Confirmer" }).click();
    const answer = await refused;
    expect(answer.status()).toBe(401);
    await dialog.getByRole("alert").filter({ hasText: (await answer.json()).detail }).waitFor();

    const reload = watcher.next((m) => m.event === "force_reload");
    const reset = admin.waitForResponse((r) => r.url().endsWith("/api/settings/system/reset"));
    await dialog.getByLabel("Mot de passe").fill(PASSWORD);
    await dialog.getByRole("button", { name: "Confirmer" }).click();
    expect((await reset).status()).toBe(200);
    await reload;
    // The reset restarts the service; the session and the phone's pairing outlive it.
    await service.ended();
    await service.start();
    admin = await reopen(admin, `${service.origin}/#settings`);
    await admin.getByRole("navigation").waitFor();
    phonePage = await reopen(phonePage, `${service.origin}/remote`);
    await phonePage.getByRole("tab", { name: "Écran câblé" }).waitFor();
  });

  it("revokes the phone: its requests and commands are refused from then on", async () => {
    await section("Réglages");
    // The phone gave its own name when it paired: it replaced the one the code was made with.
    await admin.getByRole("button", { name: "Révoquer Léa" }).click();
    await admin.getByRole("dialog").getByRole("button", { name: "Révoquer", exact: true }).click();
    await admin.locator(".device-row", { hasText: "Léa" }).waitFor({ state: "detached" });
    expect(await statusOf(phonePage, "/api/videos")).toBe(401);

    const launch = phonePage.getByRole("button", { name: /Cardio/ }).first();
    await launch.click();
    await phonePage.getByRole("alert").filter({ hasText: "Ce téléphone n’est plus associé" }).waitFor();
    expect(phone.foreignRequests).toEqual([]);
  });

  it("turns access control off again only with the password", async () => {
    await button(admin, "Désactiver le contrôle d’accès").click();
    const dialog = admin.getByRole("dialog", { name: "Désactiver le contrôle d’accès" });
    await dialog.getByLabel("Mot de passe").fill(PASSWORD);
    await dialog.getByRole("button", { name: "Désactiver le contrôle d’accès" }).click();
    await admin.getByRole("complementary", { name: /Contrôle d’accès désactivé/ }).waitFor();
    expect(await accessOf(admin)).toEqual({ enabled: false, role: "manager" });
    await service.json("/api/access/enable", { method: "POST", body: JSON.stringify({ password: PASSWORD }) });
  });

  it("holds back a device that keeps trying wrong passwords", async () => {
    const stranger = (await open(`${service.origin}/`, { width: 1280, height: 800 })).page;
    const password = stranger.getByLabel("Mot de passe", { exact: true });
    await password.waitFor();
    let answer: { status: number; detail: string } | null = null;
    for (let attempt = 0; attempt < 30 && answer?.status !== 429; attempt++) {
      await password.fill(`essai numéro ${attempt}`);
      const response = stranger.waitForResponse((r) => r.url().endsWith("/api/access/login"));
      await button(stranger, "Se connecter").click();
      const r = await response;
      answer = { status: r.status(), detail: (await r.json()).detail };
      expect([401, 429]).toContain(answer.status);
    }
    expect(answer?.status).toBe(429);
    await stranger.getByRole("alert").filter({ hasText: answer!.detail }).waitFor();
    for (const s of screens) expect(s.foreignRequests).toEqual([]);
  });
});

describe("access control and the machine's own screens", () => {
  // Without the test seam the service trusts 127.0.0.1 as the machine itself.
  const service = new PageService();
  let kiosk: Screen;
  let video: number;

  const playing = () =>
    kiosk.page.evaluate((id) => {
      const v = [...document.querySelectorAll<HTMLVideoElement>("video.video")].find((el) => el.getAttribute("src") === `/api/videos/${id}/stream`);
      return v ? { paused: v.paused, time: v.currentTime } : null;
    }, video);

  beforeAll(async () => {
    await service.start();
    video = await importVideo(service, makeVideo(join(media, "long.mp4"), 30, 550), "Endurance", "Cardio");
    kiosk = await openScreen(`${service.origin}/kiosk?channel=cable`);
    await kiosk.page.locator("#idle-screen").waitFor({ state: "visible" });
  }, 180_000);

  afterAll(async () => {
    await kiosk?.close();
    await service.dispose();
  });

  it("keeps a kiosk playing with access control on, with no pairing", async () => {
    const remote = await Peer.connect(service.origin);
    remote.send("load", { video_id: video, client_ts: 1 });
    remote.close();
    await waitForValue(kiosk.page, playing, (v) => !!v && !v.paused && v.time > 0.3, 20_000, "the class playing");
    await service.json("/api/access/enable", { method: "POST", body: JSON.stringify({ password: PASSWORD }) });

    await kiosk.page.reload();
    await waitForValue(kiosk.page, playing, (v) => !!v && !v.paused && v.time > 0.3, 20_000, "the class playing after a reload");
    expect(await kiosk.page.locator(".pairing").count()).toBe(0);
    expect(await accessOf(kiosk.page)).toEqual({ enabled: true, role: "screen" });
    await waitForValue(kiosk.page, () => service.json("/api/playback/state?channel=cable"), (s) => s.state === "playing" && s.position_seconds > 1, 20_000, "positions reported");
    expect(kiosk.foreignRequests).toEqual([]);
  });
});
