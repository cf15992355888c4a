import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Sounds } from '../src/sounds';
import { TimerController } from '../src/timer-controller';
import { deferred, FakeAudioFactory, FakeBridge, settle } from './support/fakes';
import { setupController } from './support/controller';

/** What the screen shows, as the view works it out from the controller. */
function screen(timer: TimerController) {
  return {
    label: timer.textToShow,
    remaining: timer.remaining,
    running: timer.running,
    paused: timer.paused,
    isEnd: timer.isEnd,
    counter: timer.running || timer.isEnd ? `${timer.currentSession}/${timer.totalSessions}` : null,
  };
}

type Step = 'start' | 'pause' | 'resume' | 'stop' | [event: string, payload: unknown];

/** Runs the steps on a fresh controller; `watch` is given it before the first step. */
async function run(steps: Step[], watch: (timer: TimerController) => void = () => undefined) {
  const page = await setupController();
  watch(page.timer);
  for (const step of steps) {
    if (typeof step === 'string') await page.timer[step]();
    else page.bridge.emit(...step);
    await settle();
  }
  return page;
}

const idle = { label: 'Start', remaining: null, running: false, paused: false, isEnd: false, counter: null };
const session = (current: number, total: number): Step => ['session', { current, total }];
const phase = (name: string): Step => ['phase', name];
const tick = (n: number): Step => ['tick', n];
const oneSessionRun: Step[] = [
  'start',
  session(1, 1),
  phase('work_start'),
  tick(1),
  tick(0),
  phase('work_done'),
  phase('break_start'),
  tick(0),
  phase('break_done'),
  phase('finished'),
  ['finished', null],
];

describe('TimerController state', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each<[string, Step[], Partial<ReturnType<typeof screen>>]>([
    ['a fresh page', [], idle],
    ['Start before the first event', ['start'], { label: 'Focus', remaining: null, running: true, counter: '1/1' }],
    [
      'a work phase with a tick',
      ['start', session(2, 4), phase('work_start'), tick(1499)],
      { label: 'Focus', remaining: 1499, counter: '2/4' },
    ],
    [
      'a break',
      ['start', session(1, 4), phase('work_start'), phase('work_done'), phase('break_start'), tick(299)],
      { label: 'Break', remaining: 299 },
    ],
    [
      'right after a break',
      ['start', phase('work_start'), phase('break_start'), phase('break_done')],
      { label: 'Focus' },
    ],
    [
      'a finished run',
      [...oneSessionRun.slice(0, -1), session(4, 4), ...oneSessionRun.slice(-1)],
      { label: 'End', remaining: null, running: false, paused: false, isEnd: true, counter: '4/4' },
    ],
    [
      'Restart after an ended run, before its first phase',
      [...oneSessionRun, 'start'],
      { label: 'End', running: true, isEnd: true },
    ],
    [
      'Restart after an ended run, at its first phase',
      [...oneSessionRun, 'start', phase('work_start')],
      { label: 'Focus', isEnd: false },
    ],
    [
      'Stop after an ended run',
      [...oneSessionRun, 'stop'],
      { label: 'End', running: false, isEnd: true, counter: '1/1' },
    ],
    ['Stop during a break', ['start', session(3, 4), phase('break_start'), tick(10), 'stop'], idle],
    ['Stop while idle', ['stop'], idle],
    ['a tick while idle', [tick(42)], { ...idle, remaining: 42 }],
    [
      'late phases after a Stop',
      ['start', phase('work_start'), 'stop', phase('work_done'), phase('break_start')],
      { label: 'Break', running: false },
    ],
    ['an unknown phase', ['start', phase('work_start'), phase('warm_up')], { label: 'Focus', running: true }],
    ['Pause', ['start', phase('work_start'), 'pause'], { label: 'Focus', running: true, paused: true }],
    ['Pause then Resume', ['start', phase('break_start'), 'pause', 'resume'], { label: 'Break', paused: false }],
    [
      'the finished event ends the run without a finished phase',
      ['start', phase('work_start'), 'pause', ['finished', null]],
      { label: 'Start', running: false, paused: false, isEnd: false },
    ],
  ])('%s', async (_name, steps, expected) => {
    const { timer } = await run(steps);
    expect(screen(timer)).toMatchObject(expected);
  });

  it('passes what is typed to the state unchanged', async () => {
    const { timer } = await setupController();
    expect([timer.work, timer.breakTime, timer.sessions, timer.volume]).toEqual([1, 1, 4, 0.3]);
    timer.setWork(-2.5);
    timer.setBreakTime(0);
    timer.setSessions(9);
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([-2.5, 0, 9]);
  });

  it('redraws after every change', async () => {
    const { timer, bridge } = await setupController();
    const redraw = vi.fn();
    timer.onChange = redraw;
    timer.setWork(3);
    bridge.emit('tick', 5);
    bridge.emit('phase', 'work_start');
    expect(redraw).toHaveBeenCalledTimes(3);
  });
});

describe('TimerController commands', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [25, 5, 4, { workSeconds: 1500, breakSeconds: 300, sessions: 4 }],
    [0.5, 1, 4, { workSeconds: 30, breakSeconds: 60, sessions: 4 }],
    [0.01, 0.008, 4, { workSeconds: 1, breakSeconds: 0, sessions: 4 }],
    [1.125 / 6, 2.5, 1.5, { workSeconds: 11, breakSeconds: 150, sessions: 1.5 }],
    [-1, 0, 9, { workSeconds: -60, breakSeconds: 0, sessions: 9 }],
  ])('starts work %s, break %s, sessions %s with %o', async (work, breakTime, sessions, args) => {
    const { timer, bridge } = await setupController();
    timer.setWork(work);
    timer.setBreakTime(breakTime);
    timer.setSessions(sessions);
    await timer.start();
    expect(bridge.calls).toEqual([{ command: 'start_pomodoro', args }]);
  });

  it.each(['pause', 'resume', 'stop'] as const)('%s calls its command with no arguments', async (action) => {
    const { timer, bridge } = await setupController();
    await timer[action]();
    expect(bridge.calls).toEqual([{ command: `${action}_pomodoro`, args: {} }]);
  });

  it('ignores Start while running: no command, no chimes', async () => {
    const { timer, bridge, audio } = await run(['start']);
    await timer.start();
    expect(bridge.commands()).toEqual(['start_pomodoro']);
    expect(audio.made).toHaveLength(2);
  });

  it('ignores a second Start while the first is still preparing the chimes', async () => {
    const { timer, bridge, audio } = await setupController();
    const slowStart = deferred();
    audio.configure = (a) => (a.playOutcome = () => slowStart.promise);
    const first = timer.start();
    const second = timer.start();
    slowStart.resolve();
    await Promise.all([first, second]);
    expect(bridge.commands()).toEqual(['start_pomodoro']);
    expect(audio.made.map((a) => [a.path, a.paused])).toEqual([
      ['/work_end.mp3', true],
      ['/break_end.mp3', true],
    ]);
  });

  it('stays in the running state when start_pomodoro fails', async () => {
    const { timer, bridge } = await run(oneSessionRun);
    bridge.reply = () => Promise.reject('bad arguments');
    await expect(timer.start()).rejects.toBe('bad arguments');
    expect(screen(timer)).toMatchObject({ label: 'End', running: true, remaining: null });
  });

  it.each(['pause', 'resume', 'stop'] as const)('changes nothing when %s fails', async (action) => {
    const { timer, bridge } = await run(['start', session(2, 3), phase('work_start'), tick(9), 'pause']);
    const before = screen(timer);
    bridge.reply = () => Promise.reject('refused');
    await expect(timer[action]()).rejects.toBe('refused');
    expect(screen(timer)).toEqual(before);
  });

  it('applies events that arrive while a Stop waits for its reply, then resets', async () => {
    const { timer, bridge } = await run(['start', phase('work_start'), tick(5)]);
    const reply = deferred<unknown>();
    bridge.reply = () => reply.promise;
    const stopping = timer.stop();
    bridge.emit('tick', 4);
    expect(timer.remaining).toBe(4);
    reply.resolve(null);
    await stopping;
    expect(screen(timer)).toEqual(idle);
  });
});

describe('TimerController announcements', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Runs the steps, with `said` holding what the controller gave the screen reader, in order. */
  async function announced(steps: Step[]) {
    const said: string[] = [];
    const page = await run(steps, (timer) => (timer.onAnnounce = (text) => said.push(text)));
    return { said, ...page };
  }

  const workThenBreak = (current: number, total: number): Step[] => [
    session(current, total),
    phase('work_start'),
    tick(1),
    tick(0),
    phase('work_done'),
    phase('break_start'),
    tick(1),
    tick(0),
    phase('break_done'),
  ];

  it.each<[string, Step[], string[]]>([
    [
      'a run of two sessions, paused and resumed once',
      [
        'start',
        ...workThenBreak(1, 2).slice(0, 3),
        'pause',
        'resume',
        ...workThenBreak(1, 2).slice(3),
        ...workThenBreak(2, 2),
        phase('finished'),
        ['finished', null],
      ],
      ['Session 1 of 2', 'Focus', 'Paused', 'Resumed', 'Break', 'Session 2 of 2', 'Focus', 'Break', 'End'],
    ],
    [
      'ticks, however many',
      ['start', session(1, 4), phase('work_start'), ...[5, 4, 3, 2, 1].map(tick)],
      ['Session 1 of 4', 'Focus'],
    ],
    ['Start before the first event, and Stop', ['start', 'stop'], []],
    [
      'a restart after an ended run',
      [...oneSessionRun, 'start', session(1, 3), phase('work_start')],
      ['Session 1 of 1', 'Focus', 'Break', 'End', 'Session 1 of 3', 'Focus'],
    ],
    ['phases of no meaning', ['start', phase('coffee')], []],
  ])('%s', async (_name, steps, expected) => {
    expect((await announced(steps)).said).toEqual(expected);
  });

  it.each(['pause', 'resume'] as const)('says nothing when %s is refused', async (action) => {
    const { said, timer, bridge } = await announced(['start', phase('work_start')]);
    bridge.reply = () => Promise.reject('refused');
    await expect(timer[action]()).rejects.toBe('refused');
    expect(said).toEqual(['Focus']);
  });
});

describe('TimerController subscriptions', () => {
  it('listens to session, tick, finished and phase, in that order', async () => {
    const { bridge } = await setupController();
    expect(bridge.listenOrder).toEqual(['session', 'tick', 'finished', 'phase']);
  });

  it('stops listening on teardown, also to registrations still on their way', async () => {
    const bridge = new FakeBridge();
    const timer = new TimerController(bridge, new Sounds(new FakeAudioFactory().create));
    timer.subscribe();
    timer.dispose();
    await settle();
    expect(bridge.unlistened).toEqual(['session', 'tick', 'finished', 'phase']);
    expect(bridge.listening.size).toBe(0);
  });
});
