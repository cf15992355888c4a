import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, settle } from './support/fakes';
import { setupController } from './support/controller';

const FIRE = '/fireplace.mp3';
const WORK_END = '/work_end.mp3';
const BREAK_END = '/break_end.mp3';

let logs: unknown[][];

beforeEach(() => {
  vi.useFakeTimers();
  logs = [];
  for (const level of ['log', 'error', 'warn', 'info', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args) => void logs.push([level, ...args]));
  }
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sounds during a run', () => {
  it('prepares both chimes on Start: started in turn, then paused and rewound', async () => {
    const { timer, audio } = await setupController();
    await timer.start();
    const [workEnd, breakEnd] = audio.made;
    expect([workEnd.path, breakEnd.path]).toEqual([WORK_END, BREAK_END]);
    for (const chime of [workEnd, breakEnd])
      expect(chime).toMatchObject({ plays: 1, paused: true, currentTime: 0, loop: false });
  });

  it('ignores failed chime starts while preparing, and logs nothing', async () => {
    const { timer, audio, bridge } = await setupController();
    audio.configure = (a) => (a.playOutcome = () => Promise.reject(new Error('not allowed')));
    await timer.start();
    expect(bridge.commands()).toEqual(['start_pomodoro', 'pomodoro_state']);
    expect(logs).toEqual([]);
  });

  it('loops the fireplace from its start in each phase, and rewinds it at each phase end', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_start');
    const fire = audio.latest(FIRE)!;
    expect(fire).toMatchObject({ loop: true, paused: false, plays: 1 });
    fire.currentTime = 42;
    phase('work_done');
    expect(fire).toMatchObject({ paused: true, currentTime: 0 });
    phase('break_start');
    phase('break_done');
    phase('work_start');
    expect(audio.made.filter((a) => a.path === FIRE)).toHaveLength(1);
    expect(fire).toMatchObject({ paused: false, plays: 3 });
  });

  it('keeps the fireplace position over Pause and Resume, and rewinds it on Stop', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_start');
    const fire = audio.latest(FIRE)!;
    fire.currentTime = 12;
    await timer.pause();
    expect(fire).toMatchObject({ paused: true, currentTime: 12 });
    await timer.resume();
    expect(fire).toMatchObject({ paused: false, currentTime: 12, plays: 2 });
    await timer.stop();
    expect(fire).toMatchObject({ paused: true, currentTime: 0 });
  });

  it('begins a phase that starts while paused paused: the fireplace waits at its start for Resume', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_start');
    await timer.pause();
    phase('work_done');
    phase('break_start');
    const fire = audio.latest(FIRE)!;
    expect(fire).toMatchObject({ paused: true, currentTime: 0, plays: 1 });
    expect(audio.latest(WORK_END)!.paused).toBe(false);
    await timer.resume();
    expect(fire).toMatchObject({ paused: false, plays: 2 });
  });

  it('ends a run with the break-end chime played once from its start', async () => {
    const { timer, audio, phase, bridge } = await setupController();
    await timer.start();
    const workEnd = audio.latest(WORK_END)!;
    const breakEnd = audio.latest(BREAK_END)!;
    phase('work_start');
    phase('work_done');
    expect(workEnd).toMatchObject({ paused: false, currentTime: 0 });
    phase('break_start');
    phase('break_done');
    breakEnd.currentTime = 0.1;
    phase('finished');
    expect([workEnd.paused, breakEnd.paused, breakEnd.currentTime]).toEqual([true, true, 0.1]);
    expect(audio.latest(FIRE)!.paused).toBe(true);
    bridge.emit('finished', null);
    expect(breakEnd).toMatchObject({ paused: false, currentTime: 0 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(logs).toEqual([
      ['log', '✅ work_end stopped by timeout'],
      ['log', '✅ break_end stopped by timeout'],
    ]);
  });

  it('leaves chimes where they are on Stop; their cut-offs still fire', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_done');
    const workEnd = audio.latest(WORK_END)!;
    workEnd.currentTime = 3;
    await timer.stop();
    expect([workEnd.paused, workEnd.currentTime]).toEqual([true, 3]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(workEnd.currentTime).toBe(0);
    expect(logs).toEqual([['log', '✅ work_end stopped by timeout']]);
  });

  // A new page hears a run's events before it has prepared any chime.
  it('makes a chime on the spot for a phase end before any Start or take-up', async () => {
    const { audio, phase } = await setupController();
    phase('work_done');
    expect(audio.made.map((a) => [a.path, a.paused, a.volume])).toEqual([[WORK_END, false, 0.3]]);
    phase('break_done');
    expect(audio.latest(BREAK_END)!.paused).toBe(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(audio.made.map((a) => a.paused)).toEqual([true, true]);
  });

  it('leaves a chime that a phase end starts during the preparation sounding', async () => {
    const { timer, audio, phase } = await setupController();
    const slowStart = deferred();
    audio.configure = (a) => (a.playOutcome = () => slowStart.promise);
    const starting = timer.start();
    phase('work_done');
    slowStart.resolve();
    await starting;
    const [workEnd, breakEnd] = audio.made;
    expect(workEnd).toMatchObject({ path: WORK_END, paused: false, currentTime: 0, plays: 2 });
    expect(breakEnd).toMatchObject({ path: BREAK_END, paused: true, currentTime: 0 });
  });
});

describe('a chime that stands still at its start', () => {
  it.each([
    ['stands at 0 with its data in, playing', { readyState: 4 }, 1],
    ['has moved on', { readyState: 4, currentTime: 0.4 }, 0],
    ['is still loading', { readyState: 2 }, 0],
    ['was paused meanwhile', { readyState: 4, paused: true }, 0],
  ])('is made anew once when it %s', async (_case, state, loads) => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_done');
    const workEnd = audio.latest(WORK_END)!;
    Object.assign(workEnd, state);
    await vi.advanceTimersByTimeAsync(1_499);
    expect(workEnd.loads).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(workEnd).toMatchObject({ loads, plays: 2 + loads });
    if (loads) expect(workEnd.paused).toBe(false);
    // Once only: a player made anew that stands still too is left to its cut-off.
    await vi.advanceTimersByTimeAsync(3_000);
    expect(workEnd.loads).toBe(loads);
    expect(logs).toEqual([]);
  });
});

describe('chime cut-off', () => {
  it('cuts a chime 10 s after its start and logs once', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_done');
    const workEnd = audio.latest(WORK_END)!;
    workEnd.currentTime = 9.9;
    await vi.advanceTimersByTimeAsync(9_999);
    expect([workEnd.paused, logs]).toEqual([false, []]);
    await vi.advanceTimersByTimeAsync(1);
    expect(workEnd).toMatchObject({ paused: true, currentTime: 0 });
    expect(logs).toEqual([['log', '✅ work_end stopped by timeout']]);
  });

  it('restarts a chime started again within 10 s, cutting it 10 s after the latest start', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_done');
    await vi.advanceTimersByTimeAsync(6_000);
    const workEnd = audio.latest(WORK_END)!;
    workEnd.currentTime = 6;
    phase('work_done');
    expect(workEnd).toMatchObject({ paused: false, currentTime: 0 });
    await vi.advanceTimersByTimeAsync(9_999);
    expect(logs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(logs).toEqual([['log', '✅ work_end stopped by timeout']]);
  });

  it('cuts the chime it started even after Restart replaced the chimes', async () => {
    const { timer, audio, phase, bridge } = await setupController();
    await timer.start();
    phase('break_done');
    phase('finished');
    bridge.emit('finished', null);
    const oldBreakEnd = audio.latest(BREAK_END)!;
    await vi.advanceTimersByTimeAsync(3_000);
    await timer.start();
    const newBreakEnd = audio.latest(BREAK_END)!;
    expect(newBreakEnd).not.toBe(oldBreakEnd);
    expect(oldBreakEnd.paused).toBe(false);
    newBreakEnd.currentTime = 0.5;
    await vi.advanceTimersByTimeAsync(7_000);
    expect(oldBreakEnd).toMatchObject({ paused: true, currentTime: 0 });
    expect(newBreakEnd.currentTime).toBe(0.5);
  });

  it.each([
    ['work_done', WORK_END, '❌ work end failed', '✅ work_end stopped by timeout'],
    ['break_done', BREAK_END, '❌ break end failed', '✅ break_end stopped by timeout'],
  ])('logs a failed chime start at %s and still cuts it off', async (phaseName, path, failed, stopped) => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    const failure = new Error('decode error');
    audio.latest(path)!.playOutcome = () => Promise.reject(failure);
    phase(phaseName);
    await settle();
    expect(logs).toEqual([['error', failed, failure]]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(logs).toEqual([
      ['error', failed, failure],
      ['log', stopped],
    ]);
  });

  it('ignores a refused fireplace start silently and tries again at the next phase', async () => {
    const { timer, audio, phase } = await setupController();
    audio.configure = (a) => (a.playOutcome = () => Promise.reject(new Error('not allowed')));
    await timer.start();
    phase('work_start');
    phase('break_start');
    await settle();
    expect(audio.latest(FIRE)!.plays).toBe(2);
    expect(logs).toEqual([]);
  });
});

describe('volume', () => {
  it('reaches no sound before Start; new sounds take the value shown', async () => {
    const { timer, audio, phase } = await setupController();
    timer.setVolume(0.8);
    expect(audio.made).toEqual([]);
    await timer.start();
    phase('work_start');
    expect(audio.made.map((a) => a.volume)).toEqual([0.8, 0.8, 0.8]);
  });

  it('changes all three sounds at once during a run', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_start');
    timer.setVolume(0.45);
    expect(audio.made.map((a) => [a.path, a.volume])).toEqual([
      [WORK_END, 0.45],
      [BREAK_END, 0.45],
      [FIRE, 0.45],
    ]);
  });

  it('gives the fireplace the current volume at every phase start', async () => {
    const { timer, audio, phase } = await setupController();
    await timer.start();
    phase('work_start');
    const fire = audio.latest(FIRE)!;
    fire.volume = 0.1; // as if something else had touched it
    phase('break_start');
    expect(fire.volume).toBe(0.3);
  });
});
