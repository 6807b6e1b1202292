//! The kiosk's entry: the page itself (kiosk_page.ts) starts once the service knows the screen.
import "../../shared/base.css";
import { startWhenPaired } from "../../shared/access_gate";

void startWhenPaired("screen", () => import("./kiosk_page"));
