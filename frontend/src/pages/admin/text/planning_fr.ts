//! French texts of the administration's schedule and radio sections.
export const planningFr = {
} as const;
