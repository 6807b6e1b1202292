import { describe, expect, it } from "vitest";
import { PAGE_TARGETS, pageAddress, pairingAddress } from "../../src/pages/admin/access/pairing_address";
import { localNameOrigin } from "../../src/pages/admin/settings/network_addresses";

describe("the addresses of the studio's pages", () => {
  it("names every page once, each with its channel, and pairs on the same address", () => {
    const origin = "http://192.168.1.20:8000";
    expect(PAGE_TARGETS.map((target) => pageAddress(`${origin}/`, target))).toEqual([
      `${origin}/kiosk/?channel=cable`,
      `${origin}/kiosk/?channel=network`,
      `${origin}/cinema/?channel=cable`,
      `${origin}/cinema/?channel=network`,
      `${origin}/radio/`,
      `${origin}/remote/`,
    ]);
    for (const target of PAGE_TARGETS) expect(pairingAddress(origin, target, "123456").startsWith(pageAddress(origin, target))).toBe(true);
  });

  it.each([
    ["published", { mdns_published: true }, "http://zorvel.local:8000"],
    ["not published", { mdns_published: false }, null],
    ["said nothing of (an older service)", {}, null],
    ["published with its port already written", { mdns_published: true, mdns_url: "http://zorvel.local:9000" }, "http://zorvel.local:9000"],
    ["published with an address that is not one", { mdns_published: true, mdns_url: "zorvel" }, null],
  ])("gives the .local origin of a name %s", (_name, over, expected) => {
    expect(localNameOrigin({ local_ip: "192.168.1.20", port: 8000, mdns_url: "http://zorvel.local", ...over })).toBe(expected);
  });

  it("gives none without settings", () => {
    expect(localNameOrigin(null)).toBeNull();
  });
});
