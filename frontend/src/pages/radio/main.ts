//! The radio player's entry: the page itself (radio_page.ts) starts once the service knows the screen.
import "../../shared/base.css";
import { startWhenPaired } from "../../shared/access_gate";

void startWhenPaired("screen", () => import("./radio_page"));
