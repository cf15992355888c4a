const twoDigits = (n: number) => String(n).padStart(2, '0');

/** Whole seconds as minutes:seconds; minutes are not capped and negatives read as zero. */
export function formatClock(seconds: number): string {
  const s = Math.max(Math.floor(seconds), 0);
  return `${twoDigits(Math.floor(s / 60))}:${twoDigits(s % 60)}`;
}
