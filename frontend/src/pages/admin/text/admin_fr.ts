//! French texts of the administration's shell and of its library, uploads, settings and system sections.
export const adminFr = {
} as const;
