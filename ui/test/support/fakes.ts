// Stand-ins for the bridge and for audio elements, recording what the page does to them.

import type { Bridge, BridgeEvent, Unlisten } from '../../src/bridge';
import type { AudioLike } from '../../src/sounds';

export class FakeAudio implements AudioLike {
  loop = false;
  volume = 1;
  currentTime = 0;
  paused = true;
  plays = 0;
  loads = 0;
  /** Nothing loaded unless a test says so: the chime's stall check leaves it alone. */
  readyState = 0;
  /** What the next play() calls answer; a pending promise models a slow start. */
  playOutcome: () => Promise<void> = () => Promise.resolve();

  constructor(readonly path: string) {}

  play(): Promise<void> {
    this.paused = false;
    this.plays += 1;
    return this.playOutcome();
  }

  pause(): void {
    this.paused = true;
  }

  load(): void {
    this.loads += 1;
    this.paused = true;
    this.currentTime = 0;
  }
}

export class FakeAudioFactory {
  readonly made: FakeAudio[] = [];
  /** Applied to every new element, e.g. to make its starts fail. */
  configure: (audio: FakeAudio) => void = () => undefined;

  readonly create = (path: string): FakeAudio => {
    const audio = new FakeAudio(path);
    this.configure(audio);
    this.made.push(audio);
    return audio;
  };

  /** The newest element made for the path. */
  latest(path: string): FakeAudio | undefined {
    return this.made.filter((a) => a.path === path).at(-1);
  }
}

type Handler = (event: BridgeEvent<unknown>) => void;

export class FakeBridge implements Bridge {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly listening = new Map<string, Handler>();
  readonly listenOrder: string[] = [];
  readonly unlistened: string[] = [];
  /** The reply to each command call: null, and no run under way, unless a test says otherwise. */
  reply: (command: string) => Promise<unknown> = (command) =>
    Promise.resolve(command === 'pomodoro_state' ? { running: false } : null);

  invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push({ command, args });
    return this.reply(command) as Promise<T>;
  }

  async listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
    this.listenOrder.push(event);
    this.listening.set(event, handler as Handler);
    return async () => {
      this.unlistened.push(event);
      this.listening.delete(event);
    };
  }

  emit(event: string, payload: unknown, order?: number): void {
    this.listening.get(event)?.({ event, payload, id: 7, order });
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }
}

/** Lets pending promise callbacks run (works under fake timers too). */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
