//! The administration (its sections come with the administration pages).
import { startPlainPage } from "../../shared/start_page";

startPlainPage();
