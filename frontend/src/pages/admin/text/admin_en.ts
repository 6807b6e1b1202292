//! English texts of the administration's shell and of its library, uploads, settings and system sections.
import type { adminFr } from "./admin_fr";

export const adminEn: Record<keyof typeof adminFr, string> = {
};
