// The state behind the timer screen. The native timer owns the countdown;
// this mirrors its events, calls its commands and drives the sounds.

import type { Bridge, Unlisten } from './bridge';
import type { Sounds } from './sounds';

export interface SessionInfo {
  current: number;
  total: number;
}

/** How the native timer's run stands, as `pomodoro_state` answers. */
export type RunState =
  | { running: false }
  | {
      running: true;
      paused: boolean;
      workSeconds: number;
      breakSeconds: number;
      sessions: number;
      /** The last `session`, `phase` and `tick` the run sent; null before the first. */
      session: SessionInfo | null;
      phase: string | null;
      remaining: number | null;
      /**
       * The order of the last event sent before this answer, and of the event
       * that carried each of the three values above (null with the value), as
       * the events carry it (`BridgeEvent.order`).
       */
      order?: number;
      sessionOrder?: number | null;
      phaseOrder?: number | null;
      remainingOrder?: number | null;
    };

/** What an event or a state answer tells: the session, the phase (the `finished` event too) or the clock. */
type Told = 'session' | 'phase' | 'tick';

const toSeconds = (minutes: number) => Math.round(minutes * 60);

// After these phases a phase runs, and the fireplace with it, until it ends.
const runningPhases = new Set(['work_start', 'break_start']);

// The phases after which the label's new text is announced. "break_done" is
// left out: the "Focus" it shows lasts only until the next session's
// "work_start", or gives way to "End" at once after the last break.
const announcedPhases = new Set(['work_start', 'break_start', 'finished']);

export class TimerController {
  work = 1;
  breakTime = 1;
  sessions = 4;
  volume = 0.3;
  remaining: number | null = null;
  running = false;
  paused = false;
  isEnd = false;
  currentSession = 1;
  totalSessions = 1;
  private isBreak = false;
  private preparingChimes = false;
  /** The order of the newest event or state answer that told each of the three; 0 for none. */
  private readonly toldAt: Record<Told, number> = { session: 0, phase: 0, tick: 0 };
  /** The last phase told, whatever the screen shows since. */
  private lastPhase: string | null = null;
  private unlisteners: Unlisten[] = [];
  private disposed = false;
  /** Called after every change of state; the screen redraws from it. */
  onChange: () => void = () => undefined;
  /** Called with what to tell a screen reader user: a new phase or session, a pause or a resume. Never per tick. */
  onAnnounce: (text: string) => void = () => undefined;

  constructor(
    private readonly bridge: Bridge,
    private readonly sounds: Sounds,
  ) {
    sounds.setVolume(this.volume);
  }

  get textToShow(): string {
    if (this.isEnd) return 'End';
    if (this.isBreak) return 'Break';
    return this.running ? 'Focus' : 'Start';
  }

  setWork(minutes: number): void {
    this.work = minutes;
    this.onChange();
  }

  setBreakTime(minutes: number): void {
    this.breakTime = minutes;
    this.onChange();
  }

  setSessions(count: number): void {
    this.sessions = count;
    this.onChange();
  }

  setVolume(volume: number): void {
    this.volume = volume;
    this.sounds.setVolume(volume);
    this.onChange();
  }

  /** Registers the event listeners; call once, after the screen is first drawn. */
  subscribe(): void {
    const listeners: [string, Told, (payload: never) => void][] = [
      ['session', 'session', (info: SessionInfo) => this.onSession(info)],
      ['tick', 'tick', (seconds: number) => this.onTick(seconds)],
      ['finished', 'phase', () => this.onFinished()],
      ['phase', 'phase', (phase: string) => this.onPhase(phase)],
    ];
    for (const [name, told, handle] of listeners) {
      void this.bridge
        .listen<never>(name, (event) => {
          if (this.isNewer(told, event.order)) handle(event.payload);
        })
        .then((unlisten) => {
          if (this.disposed) void unlisten();
          else this.unlisteners.push(unlisten);
        });
    }
  }

  /**
   * Shows the run that the native timer has under way, for a page loaded
   * during it (after a reload, or after the web view lost the page before):
   * as the page that saw every event shows it, with the run's lengths in the
   * fields, the fireplace playing while a phase runs unpaused, and the chimes
   * prepared as Start prepares them. With no run under way the page stays as
   * it is. Call after `subscribe`: the events heard before the answer and the
   * answer then tell the run between them, each value from the newer of the two.
   */
  async takeUpRun(): Promise<void> {
    const state = await this.bridge.invoke<RunState>('pomodoro_state');
    if (!this.showRun(state)) return;
    this.preparingChimes = true;
    await this.sounds.prepareChimes();
    this.preparingChimes = false;
  }

  /**
   * Whether `order`, the order of an event or answer that tells `told`, is
   * newer than what told it last; it is recorded if so. Something without an
   * order (from a native side that sends none) is taken as newer.
   */
  private isNewer(told: Told, order: number | null | undefined): boolean {
    if (order === undefined || order === null) return true;
    if (order <= this.toldAt[told]) return false;
    this.toldAt[told] = order;
    return true;
  }

  /**
   * Shows what a state answer tells that is newer than the events heard, and
   * says so once: the session and phase that no event heard has told, the
   * clock likewise, the lengths, and whether the run is paused. Returns
   * whether a run under way is shown.
   */
  private showRun(state: RunState): boolean {
    if (!state.running) return false;
    // The run's end heard after the answer was read: the answer still tells
    // the lengths and the last session, but no run under way.
    const ended = this.lastPhase === 'finished' && this.toldAt.phase > (state.order ?? 0);
    const wasRunning = this.running;
    const wasPaused = this.paused;
    const newSession = state.session !== null && this.isNewer('session', state.sessionOrder);
    const newPhase = !ended && state.phase !== null && this.isNewer('phase', state.phaseOrder);
    this.work = state.workSeconds / 60;
    this.breakTime = state.breakSeconds / 60;
    this.sessions = state.sessions;
    if (state.session !== null && newSession) {
      this.currentSession = state.session.current;
      this.totalSessions = state.session.total;
    }
    if (ended) {
      this.onChange();
      return false;
    }
    this.running = true;
    this.paused = state.paused;
    if (state.session === null && !wasRunning) {
      this.currentSession = 1;
      this.totalSessions = state.sessions;
    }
    if (state.remaining !== null && this.isNewer('tick', state.remainingOrder)) this.remaining = state.remaining;
    const phaseRan = this.lastPhase !== null && runningPhases.has(this.lastPhase);
    if (state.phase !== null && newPhase) {
      this.lastPhase = state.phase;
      this.isEnd = false;
      this.isBreak = state.phase === 'break_start';
      if (!runningPhases.has(state.phase)) this.sounds.stopAmbient();
      // Ready at its start while paused, so that Resume plays it as it would a paused one.
      else if (state.paused) this.sounds.holdAmbient();
      else this.sounds.startAmbient();
    } else if (phaseRan && this.paused !== wasPaused) {
      if (this.paused) this.sounds.pauseAmbient();
      else this.sounds.resumeAmbient();
    }
    this.onChange();
    // After a break the next session's events announce it.
    if (state.session !== null && newSession && this.lastPhase !== 'break_done') {
      this.onAnnounce(`Session ${state.session.current} of ${state.session.total}`);
    }
    if (state.phase !== null && newPhase && runningPhases.has(state.phase)) this.onAnnounce(this.textToShow);
    if (this.paused && !wasPaused) this.onAnnounce('Paused');
    return true;
  }

  /** Removes the event listeners, also those whose registration is still on its way. */
  dispose(): void {
    this.disposed = true;
    for (const unlisten of this.unlisteners.splice(0)) void unlisten();
  }

  async start(): Promise<void> {
    // A second press while the first is still preparing the chimes would
    // replace chimes that the first press has started and never pause them.
    if (this.running || this.preparingChimes) return;
    this.preparingChimes = true;
    await this.sounds.prepareChimes();
    this.preparingChimes = false;
    // A run shown meanwhile (a new page's answer came) is under way: the native side would ignore the start.
    if (this.running) return;
    this.running = true;
    this.paused = false;
    this.remaining = null;
    this.onChange();
    await this.bridge.invoke('start_pomodoro', {
      workSeconds: toSeconds(this.work),
      breakSeconds: toSeconds(this.breakTime),
      sessions: this.sessions,
    });
    // The answer is the same whether this start began a run or met one under
    // way; the state tells which, and shows the run as it stands.
    this.showRun(await this.bridge.invoke<RunState>('pomodoro_state'));
  }

  async pause(): Promise<void> {
    await this.bridge.invoke('pause_pomodoro');
    this.paused = true;
    this.sounds.pauseAmbient();
    this.onChange();
    this.onAnnounce('Paused');
  }

  async resume(): Promise<void> {
    await this.bridge.invoke('resume_pomodoro');
    this.paused = false;
    this.sounds.resumeAmbient();
    this.onChange();
    this.onAnnounce('Resumed');
  }

  async stop(): Promise<void> {
    await this.bridge.invoke('stop_pomodoro');
    this.resetScreen();
  }

  private resetScreen(): void {
    this.sounds.stopAmbient();
    this.sounds.pauseChimes();
    this.running = false;
    this.paused = false;
    this.remaining = null;
    this.isBreak = false;
    this.currentSession = 1;
    this.totalSessions = 1;
    this.onChange();
  }

  private onSession({ current, total }: SessionInfo): void {
    this.currentSession = current;
    this.totalSessions = total;
    this.onChange();
    this.onAnnounce(`Session ${current} of ${total}`);
  }

  private onTick(seconds: number): void {
    this.remaining = seconds;
    this.onChange();
  }

  /** A phase that begins while the run is paused begins paused: its fireplace sound waits for Resume. */
  private startPhaseSound(): void {
    if (this.paused) this.sounds.holdAmbient();
    else this.sounds.startAmbient();
  }

  private onPhase(phase: string): void {
    switch (phase) {
      case 'work_start':
        this.isEnd = false;
        this.running = true;
        this.isBreak = false;
        this.startPhaseSound();
        break;
      case 'work_done':
        this.sounds.stopAmbient();
        this.sounds.playWorkEnd();
        break;
      case 'break_start':
        this.isBreak = true;
        this.startPhaseSound();
        break;
      case 'break_done':
        this.sounds.stopAmbient();
        this.sounds.playBreakEnd();
        this.isBreak = false;
        break;
      case 'finished':
        this.isEnd = true;
        this.sounds.stopAmbient();
        this.sounds.pauseChimes();
        this.running = false;
        this.paused = false;
        this.remaining = null;
        this.isBreak = false;
        break;
      default:
        return;
    }
    this.lastPhase = phase;
    this.onChange();
    if (announcedPhases.has(phase)) this.onAnnounce(this.textToShow);
  }

  private onFinished(): void {
    this.sounds.stopAmbient();
    this.sounds.playBreakEnd();
    this.running = false;
    this.paused = false;
    this.onChange();
  }
}
