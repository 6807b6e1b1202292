//! The kiosk: plays its channel's state full screen and, as the primary kiosk, tells the
//! service where playback is and when a class or a track ends.
import "../../shared/base.css";
import "./kiosk.css";
import { persistentClientId } from "../../shared/client_id";
import { byId, setText, showImage } from "../../shared/dom";
import { FollowedMedia, OnceLatch, SlotPair } from "../../shared/followed_media";
import { audioTrackStream, backgroundStream, elementVolume, videoStream } from "../../shared/media_urls";
import { type CinemaState, cinemaChannelFrom } from "../../shared/protocol";
import { startScreen } from "../../shared/screen_shell";
import { INTRO_MS, currentAudioTrack, nextAudioTrack, nextPlaylistVideo, playsIntro, sceneOf, startsTrack, startsVideo } from "./scene";
import { renderAudioPanel, renderBetween, renderNextClass, renderNextClassTime, renderTrackTime } from "./panels";
import { followMirror } from "./mirror";
import { NEXT_CLASS_REREAD_MS, NextClassWatch } from "./next_class_watch";
import { INTRO_END, type KioskChange, createKioskStore, feedKioskStore } from "./kiosk_state";

const channel = cinemaChannelFrom(new URLSearchParams(location.search).get("channel"));
const clientId = persistentClientId(window.localStorage, `zorvel.kiosk.${channel}.client_id`);
const shell = startScreen({ identity: { channel, clientId }, screen: { page: "kiosk", channel }, pairedScreen: true });
const socket = shell.socket;

const videos = new SlotPair(new FollowedMedia(byId<HTMLVideoElement>("video-a")), new FollowedMedia(byId<HTMLVideoElement>("video-b")));
const tracks = new SlotPair(new FollowedMedia(byId<HTMLAudioElement>("audio-a")), new FollowedMedia(byId<HTMLAudioElement>("audio-b")));
const backgroundVideo = new FollowedMedia(byId<HTMLVideoElement>("background-video"));
const backgroundImage = byId<HTMLImageElement>("background-image");
const idleScreen = byId("idle-screen");
const betweenScreen = byId("between-screen");
const audioPanel = byId("audio-panel");
const intro = byId("intro");
const trouble = byId("media-trouble");

const store = createKioskStore();
const videoEnded = new OnceLatch();
const trackEnded = new OnceLatch();

for (const slot of [videos.active, videos.spare, tracks.active, tracks.spare, backgroundVideo]) {
  slot.onTrouble = (on) => {
    trouble.hidden = !on;
  };
}

function showOnly(layer: HTMLElement | null): void {
  for (const node of [idleScreen, betweenScreen]) node.hidden = node !== layer;
}

function setBackground(bg: CinemaState["current_background"]): void {
  // Still backgrounds are pictures; the others loop silently.
  showImage(backgroundImage, bg?.is_image ? backgroundStream(bg.id) : null);
  if (bg && !bg.is_image) {
    backgroundVideo.el.hidden = false;
    backgroundVideo.load(`bg:${bg.id}`, backgroundStream(bg.id));
    backgroundVideo.setPlaying(true);
  } else {
    backgroundVideo.clear();
    backgroundVideo.el.hidden = true;
  }
}

function markVisibleVideo(): void {
  const { playback, introTimer } = store.get();
  const showing = playback && sceneOf(playback).kind === "video" && !introTimer;
  videos.active.el.classList.toggle("shown", !!showing);
  videos.spare.el.classList.remove("shown");
}

function hideIntro(): void {
  const timer = store.get().introTimer;
  if (!timer) return;
  clearTimeout(timer);
  store.update({ introTimer: null });
  intro.hidden = true;
}

function endIntro(): void {
  const timer = store.get().introTimer;
  if (timer) clearTimeout(timer);
  intro.hidden = true;
  store.update({ introTimer: null, change: { cause: INTRO_END, playIntro: false } });
}

function launchVideo(): number {
  store.update((k) => ({ videoLaunch: k.videoLaunch + 1 }));
  videoEnded.reset();
  return store.get().videoLaunch;
}

function launchTrack(): number {
  store.update((k) => ({ trackLaunch: k.trackLaunch + 1 }));
  trackEnded.reset();
  return store.get().trackLaunch;
}

function apply(s: CinemaState, { cause, playIntro }: KioskChange): void {
  const scene = sceneOf(s);
  const volume = elementVolume(s.volume);

  if (scene.kind !== "video" && scene.kind !== "between") {
    hideIntro();
    videos.clear();
  }
  if (scene.kind !== "audio") {
    tracks.clear();
    audioPanel.hidden = true;
  }
  setBackground(scene.kind === "background" || scene.kind === "audio" ? scene.background : null);

  switch (scene.kind) {
    case "idle":
      showOnly(idleScreen);
      break;
    case "background":
      showOnly(null);
      break;
    case "video": {
      showOnly(null);
      const id = String(scene.video.id);
      if (startsVideo(cause)) {
        videos.show(id, videoStream(scene.video.id), launchVideo(), 0);
        if (playsIntro(cause, playIntro, shell.appearance().intro_animation_enabled)) {
          byId("intro-title").textContent = scene.video.title;
          intro.hidden = false;
          const running = store.get().introTimer;
          if (running) clearTimeout(running);
          store.update({ introTimer: setTimeout(endIntro, INTRO_MS) });
        } else {
          hideIntro();
        }
      } else if (videos.activeId() !== id) {
        // Joining a class already running (first connection, reconnection): at its position.
        videos.show(id, videoStream(scene.video.id), launchVideo(), s.position_seconds);
      } else if (cause === "seek") {
        videos.active.seek(s.position_seconds);
      }
      // On a reconnection the element kept playing: the primary is the position's source, and a
      // mirror is brought back to the broadcast position by the ticks that follow.
      const el = videos.active.el as HTMLVideoElement;
      el.volume = volume;
      el.playbackRate = s.speed;
      videos.active.setPlaying(scene.playing && !store.get().introTimer);
      const next = nextPlaylistVideo(s);
      videos.preload(next ? String(next.id) : null, next ? videoStream(next.id) : null);
      break;
    }
    case "between": {
      showOnly(betweenScreen);
      renderBetween(scene);
      videos.active.setPlaying(false);
      if (scene.next) videos.preload(String(scene.next.id), videoStream(scene.next.id));
      break;
    }
    case "audio": {
      showOnly(null);
      audioPanel.hidden = false;
      renderAudioPanel(scene, cause);
      const track = currentAudioTrack(s);
      if (track) {
        const id = String(track.id);
        if (startsTrack(cause)) {
          tracks.show(id, audioTrackStream(track.id), launchTrack(), 0);
        } else if (tracks.activeId() !== id) {
          tracks.show(id, audioTrackStream(track.id), launchTrack(), s.audio_position_seconds);
        }
        tracks.active.el.volume = volume;
        tracks.active.setPlaying(scene.playing);
        const next = nextAudioTrack(s);
        tracks.preload(next ? String(next.id) : null, next ? audioTrackStream(next.id) : null);
      } else {
        tracks.clear();
      }
      break;
    }
  }
  markVisibleVideo();
}

// The player follows the store: each change is acted upon, a position tick only keeps pace.
store.subscribe((k, before) => {
  const s = k.playback;
  if (!s) return;
  if (k.change !== before.change) {
    apply(s, k.change);
    // A mirror joins the broadcast position, but for a fresh launch (every kiosk starts it at 0)
    // and the end of the intro (the page's own change: the service said nothing new).
    if (!socket.isPrimary && k.change.cause !== "load" && k.change.cause !== INTRO_END) followMirror(videos, tracks, s);
  } else if (s !== before.playback) {
    if (!socket.isPrimary) followMirror(videos, tracks, s);
    if (s.state === "playing" && !store.get().introTimer && videos.active.el.paused && !videos.active.el.ended) videos.active.setPlaying(true);
  }
});
feedKioskStore(store, socket, channel);

// The waiting screen's next class: read again whenever the channel comes (back) to waiting, a
// reconnection included, and every minute while it waits.
const nextClass = new NextClassWatch(channel, (next) => store.update({ nextClass: next }));
// A picture that cannot be had leaves the words alone rather than a broken image across the room.
byId("idle-next-thumb").addEventListener("error", (e) => ((e.target as HTMLElement).hidden = true));
const waiting = () => {
  const state = store.get().playback;
  return !!state && sceneOf(state).kind === "idle";
};
store.subscribe((k, before) => {
  if (k.nextClass !== before.nextClass) renderNextClass(k.nextClass);
  if (k.change !== before.change && waiting()) nextClass.refresh();
});
setInterval(() => {
  if (waiting()) nextClass.refresh();
}, NEXT_CLASS_REREAD_MS);

// The course's time line, from the element that sounds (the state's position until it has loaded).
function showTrackTime(): void {
  const state = store.get().playback;
  if (!state) return;
  const scene = sceneOf(state);
  if (scene.kind !== "audio") return;
  const track = currentAudioTrack(state);
  const el = tracks.active.el;
  const ours = !!track && tracks.activeId() === String(track.id);
  const position = ours && el.readyState > 0 ? el.currentTime : state.audio_position_seconds ?? null;
  const duration = ours && Number.isFinite(el.duration) ? el.duration : track?.duration_seconds ?? null;
  renderTrackTime(track ? position : null, duration);
}

// The primary kiosk's reports: several times a second while something plays.
setInterval(() => {
  showTrackTime();
  const { playback: state, introTimer } = store.get();
  if (!state || !socket.isPrimary || introTimer) return;
  const scene = sceneOf(state);
  if (scene.kind === "video" && scene.playing && !videos.active.el.paused) {
    socket.send("report_position", { channel, position_seconds: videos.active.el.currentTime });
  } else if (scene.kind === "audio" && scene.playing && !tracks.active.el.paused) {
    socket.send("audio_report_position", { channel, position_seconds: tracks.active.el.currentTime });
  }
}, 250);

function reportEnds(): void {
  const state = store.get().playback;
  if (!state || !socket.isPrimary) return;
  const scene = sceneOf(state);
  if (scene.kind === "video" && videos.active.el.ended && videos.active.key && videoEnded.take(videos.active.key)) {
    socket.send("video_ended", { channel });
  }
  if (scene.kind === "audio" && tracks.active.el.ended && tracks.active.key && trackEnded.take(tracks.active.key)) {
    socket.send("audio_track_ended", { channel });
  }
}
for (const slot of [videos.active, videos.spare, tracks.active, tracks.spare]) slot.el.addEventListener("ended", reportEnds);
socket.on("kiosk_role", () => {
  // A mirror that becomes primary drops the rate nudges it used to follow the old primary.
  const state = store.get().playback;
  if (state) videos.active.el.playbackRate = state.speed;
  tracks.active.el.playbackRate = 1;
  // An end that happened while the page was cut off is told once the role is back.
  reportEnds();
});

shell.onAppearance(() => {
  const { playback: state, change, nextClass: next } = store.get();
  renderNextClass(next);
  if (state) {
    const scene = sceneOf(state);
    if (scene.kind === "audio") renderAudioPanel(scene, change.cause);
    if (scene.kind === "between") renderBetween(scene);
  }
});

// The idle screen's clock, and the next class's countdown to the second.
const clock = byId("idle-clock");
const tick = () => {
  const now = Date.now();
  setText(clock, new Date(now).toLocaleTimeString(document.documentElement.lang, { hour: "2-digit", minute: "2-digit" }));
  if (!idleScreen.hidden) renderNextClassTime(store.get().nextClass, now);
};
tick();
setInterval(tick, 1000);

