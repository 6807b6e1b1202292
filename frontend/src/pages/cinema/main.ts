//! The cinema's entry: the page itself (cinema_page.ts) starts once the service knows the screen.
import "../../shared/base.css";
import { startWhenPaired } from "../../shared/access_gate";

void startWhenPaired("screen", () => import("./cinema_page"));
