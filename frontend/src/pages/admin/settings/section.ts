//! Settings: the studio's look (theme with a preview, language, intro animation, logo), what each
//! screen shows, the timings, the gauges, where the studio finds the service on its network and
//! the address of every page (the Screens card); first of all, who may do all this (the Access panel).
import { el } from "../../../shared/dom";
import { getJson, messageOf } from "../../../shared/http";
import { currentLanguage, type MessageKey, t } from "../../../shared/i18n";
import { THEMES } from "../../../shared/themes";
import { write } from "../library/library_actions";
import { accessCard } from "../access/access_card";
import type { AdminContext, AdminSection } from "../section";
import { onLanguageChange, textOf } from "../shell/language";
import { fileForm, uploadArea } from "../widgets/upload_area";
import { readGauges } from "./gauges";
import { type NetworkInfo, localNameOrigin } from "./network_addresses";
import { type FolderSettings, foldersCard } from "./folders_card";
import { screenPagesCard } from "./screen_pages";

interface SettingsObject extends FolderSettings {
  wait_time_between_courses: number;
  volume_default: number;
  audio_chain_timer_seconds: number;
  radio_announcement_fade_ms: number;
  deployment_profile: string;
  theme: string;
  language: string;
  intro_animation_enabled: boolean;
  has_custom_logo: boolean;
  active_logo: string;
  network: NetworkInfo;
}

const card = (titleKey: MessageKey, id: string, ...children: (Node | string)[]) =>
  el("section", { class: "card", "aria-labelledby": id }, textOf("h3", titleKey, { id }), ...children);

function choiceGroup(name: string, legend: MessageKey, choices: { value: string; label: Node | string }[], onChoose: (value: string) => void) {
  const inputs = choices.map((c) => {
    const input = el("input", { type: "radio", name, value: c.value });
    input.addEventListener("change", () => input.checked && onChoose(c.value));
    return { input, node: el("label", { class: "choice" }, input, c.label) };
  });
  const node = el("fieldset", { class: `choices choices-${name}` }, textOf("legend", legend), ...inputs.map((i) => i.node));
  return { node, set: (value: string) => inputs.forEach((i) => (i.input.checked = i.input.value === value)) };
}

function themePreview(theme: string): HTMLElement {
  return el(
    "span",
    { class: "theme-preview", "data-theme": theme, "aria-hidden": "true" },
    el("span", { class: "tp-surface" }, el("span", { class: "tp-accent" }), el("span", { class: "tp-text" })),
  );
}

let refresh: () => void = () => undefined;

function mountSettings(panel: HTMLElement, context: AdminContext): void {
  const save = (body: Record<string, unknown>) => write<SettingsObject>(context, "/api/settings", "PUT", body, t("settings.saved")).then(show, () => read());

  const theme = choiceGroup("theme", "settings.theme", THEMES.map((key) => ({ value: key, label: el("span", { class: "theme-choice" }, themePreview(key), textOf("span", `theme.${key}` as MessageKey)) })), (v) => void save({ theme: v }));
  const language = choiceGroup("language", "settings.language", [
    { value: "fr", label: el("span", { lang: "fr" }, "Français") },
    { value: "en", label: el("span", { lang: "en" }, "English") },
  ], (v) => void save({ language: v }));
  const intro = el("input", { type: "checkbox" });
  intro.addEventListener("change", () => void save({ intro_animation_enabled: intro.checked }));
  const logoImage = el("img", { class: "logo-preview", alt: t("settings.logo_current"), "data-i18n-label": "settings.logo_current" });
  const activeLogo = choiceGroup("active_logo", "settings.logo_shown", [
    { value: "default", label: textOf("span", "settings.logo_default") },
    { value: "custom", label: textOf("span", "settings.logo_custom") },
  ], (v) => void save({ active_logo: v }));
  const deleteLogo = textOf("button", "settings.logo_delete", { type: "button", class: "button danger" });
  deleteLogo.addEventListener("click", () => void write(context, "/api/settings/logo", "DELETE", undefined, t("settings.logo_deleted")).then(read, () => undefined));
  const logoUpload = uploadArea({
    label: "settings.logo_choose",
    accept: "image/png,image/jpeg,image/webp",
    multiple: false,
    requests: (files) => files.map((file) => ({ name: file.name, url: "/api/settings/logo", form: () => fileForm(file) })),
    accepted: () => {
      context.notify(t("settings.logo_saved"), "status");
      void read();
    },
  });

  const outputs = new Map<string, HTMLSelectElement>();
  const outputFields = (["cable", "network"] as const).map((channel) => {
    const select = el("select", {}, el("option", { value: "kiosk", "data-i18n": "settings.output.kiosk" }, t("settings.output.kiosk")), el("option", { value: "cinema", "data-i18n": "settings.output.cinema" }, t("settings.output.cinema")));
    select.addEventListener("change", () =>
      void write(context, "/api/settings/display-output", "PUT", { channel, output: select.value }, t("settings.saved")).catch(() => readOutputs()),
    );
    outputs.set(channel, select);
    return el("label", { class: "field" }, textOf("span", `settings.screen.${channel}`), select);
  });
  const readOutputs = () =>
    getJson<Record<string, string>>("/api/settings/display-output").then((o) => outputs.forEach((s, ch) => (s.value = o[ch] ?? "kiosk")), () => undefined);

  const numbers: { key: keyof SettingsObject; label: MessageKey; max?: number }[] = [
    { key: "wait_time_between_courses", label: "settings.wait_between" },
    { key: "volume_default", label: "settings.volume_default", max: 100 },
    { key: "audio_chain_timer_seconds", label: "settings.chain_timer" },
    { key: "radio_announcement_fade_ms", label: "settings.fade_ms" },
  ];
  const numberInputs = numbers.map((n) => ({ ...n, input: el("input", { type: "number", min: 0, max: n.max, step: 1, inputmode: "numeric", name: n.key }) }));
  const timings = el(
    "form",
    { class: "edit-form" },
    ...numberInputs.map((n) => el("label", { class: "field" }, textOf("span", n.label), n.input)),
    el("div", { class: "button-row" }, textOf("button", "common.save", { type: "submit", class: "button accent" })),
  );
  timings.addEventListener("submit", (e) => {
    e.preventDefault();
    if (!timings.reportValidity()) return;
    void save(Object.fromEntries(numberInputs.map((n) => [n.key, Number(n.input.value)])));
  });

  const gauges = el("div", { class: "gauges" });
  const refreshGauges = textOf("button", "settings.refresh", { type: "button", class: "button" });
  refreshGauges.addEventListener("click", () => void readGauges(gauges, currentLanguage()));
  const network = el("dl", { class: "network" });
  const pages = screenPagesCard();
  const folders = foldersCard();

  const show = (s: SettingsObject) => {
    theme.set(s.theme);
    language.set(s.language);
    intro.checked = s.intro_animation_enabled;
    activeLogo.set(s.active_logo);
    activeLogo.node.querySelector<HTMLInputElement>('input[value="custom"]')!.disabled = !s.has_custom_logo;
    deleteLogo.disabled = !s.has_custom_logo;
    const src = s.has_custom_logo ? `/api/branding/logo.png?v=${Date.now()}` : "/brand/logo.svg";
    logoImage.src = src;
    for (const n of numberInputs) n.input.value = String(s[n.key]);
    const address = s.network.local_ip ? `http://${s.network.local_ip}:${s.network.port}` : null;
    // The .local name only once the service has published it: otherwise nothing answers to it.
    const localName = localNameOrigin(s.network);
    network.replaceChildren(
      textOf("dt", "settings.address"),
      el("dd", {}, address ? el("a", { href: address }, address) : t("settings.no_address")),
      ...(localName ? [textOf("dt", "settings.local_name"), el("dd", {}, el("a", { href: localName }, localName))] : []),
      textOf("dt", "settings.profile"),
      el("dd", {}, s.deployment_profile),
    );
    pages.show(s.network);
    folders.show(s);
  };
  const read = () => getJson<SettingsObject>("/api/settings").then(show, (e) => context.notify(messageOf(e), "alert"));

  const access = accessCard(context);
  panel.append(
    textOf("h2", "admin.section.settings", { class: "section-title" }),
    access.node,
    card("settings.look", "set-look", theme.node, language.node,
      el("label", { class: "choice switch" }, intro, textOf("span", "settings.intro"))),
    el("div", { class: "card-grid" },
      card("settings.logo", "set-logo", logoImage, logoUpload, activeLogo.node, el("div", { class: "button-row start" }, deleteLogo)),
      card("settings.screens", "set-screens", textOf("p", "settings.screens_help", { class: "help" }), ...outputFields),
      card("settings.timings", "set-timings", timings),
      card("settings.gauges", "set-gauges", gauges, el("div", { class: "button-row start" }, refreshGauges)),
      card("settings.network", "set-network", network),
    ),
    pages.node,
    folders.node,
  );
  context.socket.on("settings_change", () => void read());
  context.socket.on("display_output", (m) => outputs.get(m.channel)!.value = m.output);
  onLanguageChange(() => void readGauges(gauges, currentLanguage()));
  refresh = () => {
    access.refresh();
    void read();
    void readOutputs();
    void readGauges(gauges, currentLanguage());
  };
  refresh();
}

export const settingsSection: AdminSection = {
  id: "settings",
  label: "admin.section.settings",
  mount: mountSettings,
  shown: () => refresh(),
};
