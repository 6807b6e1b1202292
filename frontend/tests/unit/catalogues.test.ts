import { describe, expect, it } from "vitest";
import { CATALOGUES, setLanguage, t } from "../../src/shared/i18n";

describe("message catalogues", () => {
  it("have the same keys in French and English, none empty, with the same placeholders", () => {
    const fr = CATALOGUES.fr;
    const en = CATALOGUES.en;
    expect(Object.keys(en).sort()).toEqual(Object.keys(fr).sort());
    for (const key of Object.keys(fr) as (keyof typeof fr)[]) {
      expect(fr[key].trim(), key).not.toBe("");
      expect(en[key].trim(), key).not.toBe("");
      const holes = (s: string) => (s.match(/\{\w+\}/g) ?? []).sort();
      expect(holes(en[key]), key).toEqual(holes(fr[key]));
    }
  });

  it("fill placeholders in the active language", () => {
    const root = { querySelectorAll: () => [] } as unknown as ParentNode;
    setLanguage("en", root);
    expect(t("kiosk.starts_in", { seconds: 7 })).toBe("Starts in 7 s");
    setLanguage("fr", root);
    expect(t("kiosk.starts_in", { seconds: 7 })).toBe("Début dans 7 s");
  });
});
