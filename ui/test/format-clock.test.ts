import { describe, expect, it } from 'vitest';
import { formatClock } from '../src/format-clock';

describe('formatClock', () => {
  it.each([
    [0, '00:00'],
    [0.999, '00:00'],
    [59, '00:59'],
    [59.9, '00:59'],
    [60, '01:00'],
    [61, '01:01'],
    [599, '09:59'],
    [3599, '59:59'],
    [3600, '60:00'],
    [5999, '99:59'],
    [6000, '100:00'],
    [-0.5, '00:00'],
    [-1, '00:00'],
    [-3600, '00:00'],
  ])('%s seconds read %s', (seconds, shown) => {
    expect(formatClock(seconds)).toBe(shown);
  });
});
