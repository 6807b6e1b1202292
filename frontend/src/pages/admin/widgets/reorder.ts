//! Where an item lands when it is moved: plain functions the sortable list and its tests share.

/** `order` with the item at `from` moved to `to` (both indexes in the list before the move). */
export function moveItem<T>(order: readonly T[], from: number, to: number): T[] {
  const next = [...order];
  if (from < 0 || from >= next.length) return next;
  const target = Math.max(0, Math.min(next.length - 1, to));
  const [item] = next.splice(from, 1);
  next.splice(target, 0, item);
  return next;
}

/** The index a dragged item takes when the pointer is at `y`, given the vertical middles of the
 *  other rows in their current order. */
export function dropIndex(middles: readonly number[], y: number): number {
  const below = middles.findIndex((m) => y < m);
  return below === -1 ? middles.length : below;
}
