import { describe, expect, it } from "vitest";
import { type AccessStatus, type PageKind, accessView, addressWithoutPair, pairCodeInAddress, pairingCodeFrom } from "../../src/shared/access";
import { ApiError, refusalOf } from "../../src/shared/http";
import { newPasswordProblem } from "../../src/pages/admin/access/access_card";
import { CODE_VALIDITY_MS, codeDeadline, countdown, pairingAddress, pairingOrigin } from "../../src/pages/admin/access/pairing_address";

describe("what a page shows for the caller's role", () => {
  const off: AccessStatus = { enabled: false, role: "manager" };
  const on = (role: AccessStatus["role"]): AccessStatus => ({ enabled: true, role });
  it.each<[PageKind, AccessStatus, string]>([
    ["admin", off, "page"],
    ["remote", off, "page"],
    ["screen", off, "page"],
    ["admin", on("manager"), "page"],
    ["admin", on("coach"), "login"],
    ["admin", on("screen"), "login"],
    ["admin", on(null), "login"],
    ["remote", on("manager"), "page"],
    ["remote", on("coach"), "page"],
    ["remote", on("screen"), "pair"],
    ["remote", on(null), "pair"],
    ["screen", on("manager"), "page"],
    ["screen", on("coach"), "page"],
    ["screen", on("screen"), "page"],
    ["screen", on(null), "pair"],
  ])("%s with %j shows %s", (kind, status, view) => {
    expect(accessView(kind, status)).toBe(view);
  });
});

describe("pairing codes in forms and addresses", () => {
  it.each([
    ["123456", "123456"],
    [" 123 456 ", "123456"],
    ["123-456", "123456"],
    ["12345", null],
    ["1234567", null],
    ["12a456", null],
    ["", null],
    [null, null],
  ])("reads %j as %j", (typed, code) => {
    expect(pairingCodeFrom(typed)).toBe(code);
  });

  it("finds the code in ?pair= beside other members, and only a valid one", () => {
    expect(pairCodeInAddress("?channel=network&pair=042917")).toBe("042917");
    expect(pairCodeInAddress("?pair=42917")).toBeNull();
    expect(pairCodeInAddress("?channel=cable")).toBeNull();
    expect(pairCodeInAddress("")).toBeNull();
  });

  it("drops the code from the address once used and keeps the rest", () => {
    expect(addressWithoutPair("http://studio.local:8000/kiosk/?channel=network&pair=123456")).toBe("http://studio.local:8000/kiosk/?channel=network");
    expect(addressWithoutPair("http://10.0.0.5:8000/remote/?pair=123456")).toBe("http://10.0.0.5:8000/remote/");
    expect(addressWithoutPair("http://10.0.0.5:8000/radio/")).toBe("http://10.0.0.5:8000/radio/");
  });

  it("builds the address each target opens", () => {
    const origin = "http://192.168.1.20:8000";
    expect(pairingAddress(origin, "remote", "123456")).toBe(`${origin}/remote/?pair=123456`);
    expect(pairingAddress(origin, "kiosk_network", "123456")).toBe(`${origin}/kiosk/?channel=network&pair=123456`);
    expect(pairingAddress(origin, "kiosk_cable", "123456")).toBe(`${origin}/kiosk/?channel=cable&pair=123456`);
    expect(pairingAddress(origin, "cinema_network", "123456")).toBe(`${origin}/cinema/?channel=network&pair=123456`);
    expect(pairingAddress(`${origin}/`, "radio", "000001")).toBe(`${origin}/radio/?pair=000001`);
    expect(pairCodeInAddress(new URL(pairingAddress(origin, "cinema_cable", "654321")).search)).toBe("654321");
  });

  it("gives other devices the network address when the administration runs on the machine itself", () => {
    const network = { local_ip: "192.168.1.20", port: 8000 };
    const page = (hostname: string, port = 8000) => ({ protocol: "http:", hostname, origin: `http://${hostname}:${port}` });
    expect(pairingOrigin(page("127.0.0.1"), network)).toBe("http://192.168.1.20:8000");
    expect(pairingOrigin(page("localhost"), network)).toBe("http://192.168.1.20:8000");
    expect(pairingOrigin(page("[::1]"), network)).toBe("http://192.168.1.20:8000");
    expect(pairingOrigin(page("studio.local"), network)).toBe("http://studio.local:8000");
    expect(pairingOrigin(page("192.168.1.20"), network)).toBe("http://192.168.1.20:8000");
    // No network address known: the page's own is the best there is.
    expect(pairingOrigin(page("127.0.0.1"), { local_ip: null, port: 8000 })).toBe("http://127.0.0.1:8000");
    expect(pairingOrigin(page("127.0.0.1"), null)).toBe("http://127.0.0.1:8000");
  });
});

describe("a pairing code's countdown", () => {
  const now = Date.parse("2026-12-18T10:20:00Z");
  it("counts down to the service's instant when the clocks agree", () => {
    const deadline = codeDeadline("2026-12-18T10:30:00Z", now);
    expect(deadline).toBe(now + 600_000);
    expect(countdown(deadline, now)).toEqual({ expired: false, text: "10:00" });
    expect(countdown(deadline, now + 1)).toEqual({ expired: false, text: "10:00" });
    expect(countdown(deadline, now + 1000)).toEqual({ expired: false, text: "9:59" });
    expect(countdown(deadline, now + 599_001)).toEqual({ expired: false, text: "0:01" });
    expect(countdown(deadline, now + 600_000)).toEqual({ expired: true, text: "" });
    expect(countdown(deadline, now + 700_000)).toEqual({ expired: true, text: "" });
  });

  it("counts the validity from now when this device's clock disagrees with the service's", () => {
    expect(codeDeadline("2026-12-18T10:05:00Z", now)).toBe(now + CODE_VALIDITY_MS);
    expect(codeDeadline("2026-12-18T13:30:00Z", now)).toBe(now + CODE_VALIDITY_MS);
    expect(codeDeadline("not a date", now)).toBe(now + CODE_VALIDITY_MS);
    expect(codeDeadline("2026-12-18T10:25:00Z", now)).toBe(now + 300_000);
  });
});

describe("passwords and refusals", () => {
  it.each([
    ["short", "short", "access.too_short"],
    ["123456789", "123456789", "access.too_short"],
    ["0123456789", "0123456789x", "access.mismatch"],
    ["0123456789", "0123456789", null],
    ["a long studio phrase", "a long studio phrase", null],
  ])("a new password %j repeated as %j has problem %j", (password, repeated, problem) => {
    expect(newPasswordProblem(password, repeated)).toBe(problem);
  });

  it("tells a missing session from a role that may not act, and both from other failures", () => {
    expect(refusalOf(new ApiError(401, "Connexion requise"))).toBe("not_authenticated");
    expect(refusalOf(new ApiError(403, "Réservé"))).toBe("not_allowed");
    expect(refusalOf(new ApiError(429, "Trop d’essais"))).toBeNull();
    expect(refusalOf(new ApiError(0, "réseau"))).toBeNull();
    expect(refusalOf(new Error("x"))).toBeNull();
  });
});
