//! English texts of the administration's schedule and radio sections.
import type { planningFr } from "./planning_fr";

export const planningEn: Record<keyof typeof planningFr, string> = {
};
