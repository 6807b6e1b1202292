//! The self-service cinema: people in the room pick a class by touch and play it here; the page
//! tells the service what it plays (cinema_report) and obeys its cinema_command.
import "../../shared/base.css";
import "./cinema.css";
import { byId, el, setText } from "../../shared/dom";
import { FollowedMedia } from "../../shared/followed_media";
import { getJson } from "../../shared/http";
import { t } from "../../shared/i18n";
import { formatClock, thumbnail, videoStream } from "../../shared/media_urls";
import { cinemaChannelFrom } from "../../shared/protocol";
import { startScreen } from "../../shared/screen_shell";
import { type CatalogueVideo, findClasses, groupByProgram, reportOf, thumbnailName } from "./catalogue";
import { createCinemaStore } from "./cinema_state";

const channel = cinemaChannelFrom(new URLSearchParams(location.search).get("channel"));
const shell = startScreen({ screen: { page: "cinema", channel }, pairedScreen: true });
const socket = shell.socket;

const catalogue = byId("catalogue");
const player = byId("player");
const programs = byId("programs");
const message = byId("catalogue-message");
const media = new FollowedMedia(byId<HTMLVideoElement>("cinema-video"));
const video = media.el as HTMLVideoElement;
const seek = byId<HTMLInputElement>("seek");
const toggle = byId<HTMLButtonElement>("toggle");
const search = byId<HTMLInputElement>("cinema-search");
const clearSearch = byId<HTMLButtonElement>("cinema-search-clear");

const store = createCinemaStore();

function report(): void {
  const current = store.get().current;
  if (!current) return;
  socket.send("cinema_report", { channel, ...reportOf(current, video.currentTime, video.duration, !video.paused && !video.ended) });
}

function renderCatalogue(): void {
  const { library, libraryState, query } = store.get();
  const found = findClasses(library, query);
  message.hidden = libraryState === "ready" && found.length > 0;
  if (libraryState === "loading") message.textContent = t("cinema.loading");
  else if (libraryState === "failed") message.textContent = t("cinema.unavailable");
  else if (library.length) message.textContent = t("cinema.no_match", { query: query.trim() });
  else message.textContent = t("cinema.no_videos");
  clearSearch.hidden = query === "";
  if (search.value !== query) search.value = query;
  const sections = groupByProgram(found).map((group) =>
    el(
      "section",
      { class: "program" },
      el("h2", {}, group.program ?? t("cinema.other_program")),
      el(
        "ul",
        { class: "cards" },
        ...group.videos.map((v) => {
          const thumb = thumbnailName(v.thumbnail_path);
          const button = el(
            "button",
            { class: "card", type: "button" },
            thumb ? el("img", { src: thumbnail(thumb), alt: "", loading: "lazy" }) : el("span", { class: "card-placeholder", "aria-hidden": "true" }),
            el("span", { class: "card-title" }, v.title),
            v.duration_seconds ? el("span", { class: "card-meta" }, formatClock(v.duration_seconds)) : null,
          );
          button.addEventListener("click", () => play(v));
          return el("li", {}, button);
        }),
      ),
    ),
  );
  programs.replaceChildren(...sections);
}

async function loadLibrary(): Promise<void> {
  const pending = store.get().libraryRetry;
  if (pending) clearTimeout(pending);
  store.update({ libraryRetry: null });
  try {
    const library = await getJson<CatalogueVideo[]>("/api/videos?sort_by=title&order=asc");
    store.update({ library, libraryState: "ready" });
  } catch {
    // A screen nobody tends: keep the list it had, or keep trying until the library answers.
    store.update((c) => ({ libraryState: c.library.length ? "ready" : "failed", libraryRetry: setTimeout(() => void loadLibrary(), 5000) }));
  }
}

function play(v: CatalogueVideo): void {
  store.update({ current: v });
}

function backToCatalogue(): void {
  if (store.get().current) {
    media.setPlaying(false);
    report();
  }
  store.update({ current: null });
}

// The screen follows the store: the catalogue as read, and the player while a class is chosen.
store.subscribe((c, before) => {
  if (c.library !== before.library || c.libraryState !== before.libraryState || c.query !== before.query) renderCatalogue();
  if (c.current === before.current) return;
  const v = c.current;
  if (v) {
    setText(byId("now-title"), v.title);
    catalogue.hidden = true;
    player.hidden = false;
    media.load(`cinema:${v.id}:${Date.now()}`, videoStream(v.id));
    media.setPlaying(true);
  } else {
    media.clear();
    player.hidden = true;
    catalogue.hidden = false;
  }
});

function updateControls(): void {
  const playing = !video.paused && !video.ended;
  toggle.classList.toggle("is-playing", playing);
  toggle.dataset.i18nLabel = playing ? "cinema.pause" : "cinema.play";
  toggle.setAttribute("aria-label", t(playing ? "cinema.pause" : "cinema.play"));
  const duration = Number.isFinite(video.duration) ? video.duration : store.get().current?.duration_seconds ?? 0;
  seek.max = String(duration || 0);
  if (document.activeElement !== seek) seek.value = String(video.currentTime);
  setText(byId("time"), `${formatClock(video.currentTime)} / ${formatClock(duration)}`);
}

search.addEventListener("input", () => store.update({ query: search.value }));
search.addEventListener("keydown", (e) => {
  if (e.key === "Escape" && search.value) {
    e.preventDefault();
    store.update({ query: "" });
  }
});
clearSearch.addEventListener("click", () => {
  store.update({ query: "" });
  search.focus();
});
toggle.addEventListener("click", () => media.setPlaying(video.paused || video.ended));
byId("back").addEventListener("click", backToCatalogue);
byId("rewind").addEventListener("click", () => media.seek(Math.max(0, video.currentTime - 10)));
byId("forward").addEventListener("click", () => media.seek(Math.min(video.duration || 0, video.currentTime + 10)));
seek.addEventListener("change", () => media.seek(Number(seek.value)));
for (const ev of ["timeupdate", "play", "pause", "durationchange", "ended"]) video.addEventListener(ev, updateControls);
for (const ev of ["playing", "pause", "seeked", "ended"]) video.addEventListener(ev, report);
video.addEventListener("ended", () => media.setPlaying(false));
setInterval(() => {
  if (store.get().current && !video.paused && !video.ended) report();
}, 1000);

socket.on("cinema_command", (m) => {
  if (m.channel !== channel || !store.get().current) return;
  switch (m.action) {
    case "play":
      media.setPlaying(true);
      break;
    case "pause":
      media.setPlaying(false);
      break;
    case "seek":
      media.seek(m.position_seconds);
      break;
    case "stop":
      backToCatalogue();
      break;
  }
});
socket.onStatus(({ connected }) => {
  if (connected) {
    void loadLibrary();
    report();
  }
});
shell.onAppearance(() => {
  renderCatalogue();
  updateControls();
});
void loadLibrary();
