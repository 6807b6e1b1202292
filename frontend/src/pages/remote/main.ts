//! The remote's entry: the page itself (remote_page.ts) starts once the service knows the phone
//! as a coach's (or a manager's); an unknown phone is asked to pair first.
import "../../shared/base.css";
import { startWhenPaired } from "../../shared/access_gate";

void startWhenPaired("remote", () => import("./remote_page"));
