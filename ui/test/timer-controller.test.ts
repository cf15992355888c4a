import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Sounds } from '../src/sounds';
import { TimerController, type RunState } from '../src/timer-controller';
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
    expect(bridge.calls[0]).toEqual({ command: 'start_pomodoro', args });
  });

  it.each(['pause', 'resume', 'stop'] as const)('%s calls its command with no arguments', async (action) => {
    const { timer, bridge } = await setupController();
    await timer[action]();
    expect(bridge.calls).toEqual([{ command: `${action}_pomodoro`, args: {} }]);
  });

  it('ignores Start while running: no command, no chimes', async () => {
    const { timer, bridge, audio } = await run(['start']);
    await timer.start();
    expect(bridge.commands()).toEqual(['start_pomodoro', 'pomodoro_state']);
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
    expect(bridge.commands()).toEqual(['start_pomodoro', 'pomodoro_state']);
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

describe('TimerController taking up a run under way', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  type State = Extract<RunState, { running: true }>;
  const run = (over: Partial<State>): State => ({
    running: true,
    paused: false,
    workSeconds: 1500,
    breakSeconds: 300,
    sessions: 4,
    session: { current: 2, total: 4 },
    phase: 'work_start',
    remaining: 1234,
    order: 20,
    sessionOrder: 12,
    phaseOrder: 13,
    remainingOrder: 20,
    ...over,
  });

  /** A new page whose native side answers the state command with `state`, after the page has met `before`. */
  async function newPage(state: RunState, before: ('start' | Step)[] = []) {
    const said: string[] = [];
    const page = await setupController();
    page.timer.onAnnounce = (text) => said.push(text);
    const answer = deferred<RunState>();
    page.bridge.reply = (command) => (command === 'pomodoro_state' ? answer.promise : Promise.resolve(null));
    const takingUp = page.timer.takeUpRun();
    const actions: Promise<void>[] = [];
    for (const step of before) {
      if (step === 'start') actions.push(page.timer.start());
      else if (typeof step !== 'string') page.bridge.emit(...step);
      await settle();
    }
    answer.resolve(state);
    await Promise.all([takingUp, ...actions]);
    await settle();
    return { ...page, said };
  }

  /** The sounds playing now, by file. */
  const playing = (audio: FakeAudioFactory) => audio.made.filter((a) => !a.paused).map((a) => a.path);

  const chimesReady = [
    ['/work_end.mp3', true, 0],
    ['/break_end.mp3', true, 0],
  ];

  it.each<[string, RunState, Partial<ReturnType<typeof screen>>, string[], string[]]>([
    [
      'work, counting',
      run({}),
      { label: 'Focus', remaining: 1234, running: true, paused: false, counter: '2/4' },
      ['/fireplace.mp3'],
      ['Session 2 of 4', 'Focus'],
    ],
    [
      'a break, counting',
      run({ phase: 'break_start', remaining: 299 }),
      { label: 'Break', remaining: 299, running: true, paused: false, counter: '2/4' },
      ['/fireplace.mp3'],
      ['Session 2 of 4', 'Break'],
    ],
    [
      'work, paused',
      run({ paused: true }),
      { label: 'Focus', remaining: 1234, running: true, paused: true, counter: '2/4' },
      [],
      ['Session 2 of 4', 'Focus', 'Paused'],
    ],
    [
      'a break, paused',
      run({ paused: true, phase: 'break_start', remaining: 5 }),
      { label: 'Break', remaining: 5, paused: true },
      [],
      ['Session 2 of 4', 'Break', 'Paused'],
    ],
    [
      'the last break of the run',
      run({ session: { current: 4, total: 4 }, phase: 'break_start', remaining: 1 }),
      { label: 'Break', remaining: 1, counter: '4/4' },
      ['/fireplace.mp3'],
      ['Session 4 of 4', 'Break'],
    ],
    [
      'the first phase of the next session, before its first tick',
      run({ session: { current: 3, total: 4 }, remaining: 0 }),
      { label: 'Focus', remaining: 0, counter: '3/4' },
      ['/fireplace.mp3'],
      ['Session 3 of 4', 'Focus'],
    ],
    [
      'a start before its first event',
      run({ sessions: 3, session: null, phase: null, remaining: null }),
      { label: 'Focus', remaining: null, running: true, counter: '1/3' },
      [],
      [],
    ],
    [
      'between the end of work and the break',
      run({ phase: 'work_done', remaining: 0 }),
      { label: 'Focus', remaining: 0, running: true },
      [],
      ['Session 2 of 4'],
    ],
  ])('%s', async (_name, state, shown, sounding, announced) => {
    const { timer, audio, said, bridge } = await newPage(state);
    expect(screen(timer)).toMatchObject(shown);
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([25, 5, (state as State).sessions]);
    expect(playing(audio)).toEqual(sounding);
    expect(audio.made.filter((a) => a.path !== '/fireplace.mp3').map((a) => [a.path, a.paused, a.currentTime])).toEqual(
      chimesReady,
    );
    expect(said).toEqual(announced);
    expect(bridge.commands()).toEqual(['pomodoro_state']);
  });

  it('leaves a new page of an idle program as it is', async () => {
    const { timer, audio, said } = await newPage({ running: false });
    expect(screen(timer)).toEqual(idle);
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([1, 1, 4]);
    expect(audio.made).toEqual([]);
    expect(said).toEqual([]);
  });

  it('shows lengths that are not whole minutes as the minutes they are', async () => {
    const { timer } = await newPage(run({ workSeconds: 30, breakSeconds: 3, sessions: 1 }));
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([0.5, 0.05, 1]);
  });

  it('acts on the run taken up: Resume plays the fire, Pause holds it, Stop ends it', async () => {
    const { timer, audio, bridge } = await newPage(run({ paused: true }));
    await timer.resume();
    expect(screen(timer)).toMatchObject({ paused: false, running: true });
    expect(playing(audio)).toEqual(['/fireplace.mp3']);
    await timer.pause();
    expect(playing(audio)).toEqual([]);
    await timer.start();
    await timer.stop();
    expect(screen(timer)).toEqual(idle);
    expect(bridge.commands()).toEqual(['pomodoro_state', 'resume_pomodoro', 'pause_pomodoro', 'stop_pomodoro']);
  });

  it.each([
    ['work', 'work_start', 'work_done', '/work_end.mp3'],
    ['a break', 'break_start', 'break_done', '/break_end.mp3'],
  ])('sounds the chime when the %s taken up ends', async (_name, phase, done, chime) => {
    const { audio, bridge } = await newPage(run({ phase }));
    bridge.emit('tick', 0);
    bridge.emit('phase', done);
    expect(playing(audio)).toEqual([chime]);
  });

  it('shows the run under way that a Start met, from the state asked after its answer', async () => {
    const { timer, bridge, audio } = await setupController();
    bridge.reply = (command) => Promise.resolve(command === 'pomodoro_state' ? run({ paused: true }) : null);
    await timer.start();
    expect(screen(timer)).toMatchObject({ label: 'Focus', remaining: 1234, counter: '2/4', paused: true });
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([25, 5, 4]);
    expect(playing(audio)).toEqual([]);
    expect(bridge.commands()).toEqual(['start_pomodoro', 'pomodoro_state']);
  });

  it('shows the run under way when Start was pressed before the answer came', async () => {
    const { timer, bridge, audio, said } = await newPage(run({}), ['start']);
    expect(screen(timer)).toMatchObject({ label: 'Focus', remaining: 1234, counter: '2/4', running: true });
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([25, 5, 4]);
    expect(playing(audio)).toEqual(['/fireplace.mp3']);
    expect(said).toEqual(['Session 2 of 4', 'Focus']);
    expect(bridge.commands()).toEqual(['pomodoro_state', 'start_pomodoro', 'pomodoro_state']);
  });
});

describe('TimerController taking up a run: what arrives when', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  type Arrival = 'answer' | 'start' | 'prepared' | [event: string, payload: unknown, order: number];

  // Session 2 of 4 (told by order 12), a break (19) with 5 s left (20).
  const breakUnderWay: RunState = {
    running: true,
    paused: false,
    workSeconds: 1500,
    breakSeconds: 300,
    sessions: 4,
    session: { current: 2, total: 4 },
    phase: 'break_start',
    remaining: 5,
    order: 20,
    sessionOrder: 12,
    phaseOrder: 19,
    remainingOrder: 20,
  };
  // The same run in its last second: session 4 of 4 (30), its break (37) with 1 s left (38).
  const lastSecond: RunState = {
    ...breakUnderWay,
    session: { current: 4, total: 4 },
    remaining: 1,
    order: 38,
    sessionOrder: 30,
    phaseOrder: 37,
    remainingOrder: 38,
  };

  /**
   * A new page: it listens and asks how the run stands, then meets the
   * arrivals in order; 'prepared' lets the chimes' preparation go on, which
   * waits until then (every sound's start does).
   */
  async function arrive(state: RunState, arrivals: Arrival[]) {
    const said: string[] = [];
    const page = await setupController();
    page.timer.onAnnounce = (text) => said.push(text);
    const answer = deferred<RunState>();
    const prepared = deferred();
    page.bridge.reply = (command) => (command === 'pomodoro_state' ? answer.promise : Promise.resolve(null));
    page.audio.configure = (a) => (a.playOutcome = () => prepared.promise);
    const pending = [page.timer.takeUpRun()];
    for (const arrival of arrivals) {
      if (arrival === 'answer') answer.resolve(state);
      else if (arrival === 'prepared') prepared.resolve();
      else if (arrival === 'start') pending.push(page.timer.start());
      else page.bridge.emit(...arrival);
      await settle();
    }
    prepared.resolve();
    await Promise.all(pending);
    await settle();
    return { ...page, said };
  }

  const playing = (audio: FakeAudioFactory) => audio.made.filter((a) => !a.paused).map((a) => a.path);
  const startsOf = (audio: FakeAudioFactory, path: string) =>
    audio.made.filter((a) => a.path === path).reduce((sum, a) => sum + a.plays, 0);

  it.each<[string, RunState, Arrival[], Partial<ReturnType<typeof screen>>, string[], string[]]>([
    [
      'events the answer also tells, before it',
      breakUnderWay,
      [['phase', 'work_done', 18], ['phase', 'break_start', 19], ['tick', 5, 20], 'answer', 'prepared'],
      { label: 'Break', remaining: 5, running: true, paused: false, counter: '2/4' },
      ['/work_end.mp3', '/fireplace.mp3'],
      ['Break', 'Session 2 of 4'],
    ],
    [
      'events sent after the answer was read, arriving before it',
      breakUnderWay,
      [['tick', 0, 21], ['phase', 'break_done', 22], 'answer', 'prepared'],
      { label: 'Focus', remaining: 0, running: true, counter: '2/4' },
      ['/break_end.mp3'],
      [],
    ],
    [
      'events after the answer',
      breakUnderWay,
      ['answer', 'prepared', ['tick', 4, 21], ['tick', 3, 22]],
      { label: 'Break', remaining: 3, running: true, counter: '2/4' },
      ['/fireplace.mp3'],
      ['Session 2 of 4', 'Break'],
    ],
    [
      'events before, between and after the answer',
      breakUnderWay,
      [['tick', 5, 20], ['tick', 4, 21], 'answer', ['tick', 4, 21], ['tick', 3, 22], 'prepared'],
      { label: 'Break', remaining: 3, running: true, counter: '2/4' },
      ['/fireplace.mp3'],
      ['Session 2 of 4', 'Break'],
    ],
    [
      'the run finished before an answer saying it runs',
      lastSecond,
      [['tick', 0, 39], ['phase', 'break_done', 40], ['phase', 'finished', 41], ['finished', null, 42], 'answer'],
      { label: 'End', remaining: null, running: false, paused: false, isEnd: true, counter: '4/4' },
      ['/break_end.mp3'],
      ['End'],
    ],
    [
      'a phase begun paused, heard before the answer',
      { ...breakUnderWay, paused: true, remaining: 0, order: 19, remainingOrder: 17 },
      [['phase', 'work_done', 18], ['phase', 'break_start', 19], 'answer', 'prepared'],
      { label: 'Break', remaining: 0, running: true, paused: true },
      ['/work_end.mp3'],
      ['Break', 'Session 2 of 4', 'Paused'],
    ],
    [
      'a phase end while the chimes are being prepared',
      lastSecond,
      ['answer', ['tick', 0, 39], ['phase', 'break_done', 40], 'prepared'],
      { label: 'Focus', remaining: 0, running: true, counter: '4/4' },
      ['/break_end.mp3'],
      ['Session 4 of 4', 'Break'],
    ],
    [
      'Start before the answer, which comes while Start prepares the chimes',
      breakUnderWay,
      ['start', 'answer', 'prepared'],
      { label: 'Break', remaining: 5, running: true, paused: false, counter: '2/4' },
      ['/fireplace.mp3'],
      ['Session 2 of 4', 'Break'],
    ],
    [
      'Start before the answer, which comes after the start command',
      breakUnderWay,
      ['start', 'prepared', 'answer'],
      { label: 'Break', remaining: 5, running: true, paused: false, counter: '2/4' },
      ['/fireplace.mp3'],
      ['Session 2 of 4', 'Break'],
    ],
  ])('%s', async (_name, state, arrivals, shown, sounding, announced) => {
    const { timer, audio, said } = await arrive(state, arrivals);
    expect(screen(timer)).toMatchObject(shown);
    expect([timer.work, timer.breakTime, timer.sessions]).toEqual([25, 5, 4]);
    expect(playing(audio)).toEqual(sounding);
    expect(said).toEqual(announced);
    // Each chime sounds at most once for the one phase end heard; the preparation starts each once more.
    for (const chime of ['/work_end.mp3', '/break_end.mp3']) expect(startsOf(audio, chime)).toBeLessThanOrEqual(2);
  });
});
