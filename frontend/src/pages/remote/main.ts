//! The remote control (its controls come with the remote control page).
import { startPlainPage } from "../../shared/start_page";

startPlainPage();
