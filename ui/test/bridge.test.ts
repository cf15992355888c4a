import { describe, expect, it, vi } from 'vitest';
import { windowBridge } from '../src/bridge';

function fakeWindow() {
  const calls: [string, unknown][] = [];
  const callbacks = new Map<number, (value: unknown) => void>();
  const win = {
    __BRIDGE_INTERNALS__: {
      invoke: vi.fn(async (command: string, args: unknown) => {
        calls.push([command, args]);
        return command === 'plugin:event|listen' ? 17 : null;
      }),
      transformCallback: vi.fn((fn: (value: unknown) => void, once = false) => {
        if (once) throw new Error('listeners must stay registered');
        callbacks.set(99, fn);
        return 99;
      }),
    },
    __BRIDGE_EVENT_PLUGIN_INTERNALS__: {
      unregisterListener: vi.fn((event: string, id: number) => calls.push(['unregisterListener', { event, id }])),
    },
  };
  return { win: win as unknown as Window, calls, callbacks };
}

describe('windowBridge', () => {
  it('sends commands with an empty argument object when none is given', async () => {
    const { win, calls } = fakeWindow();
    await expect(windowBridge(win).invoke('pause_pomodoro')).resolves.toBeNull();
    expect(calls).toEqual([['pause_pomodoro', {}]]);
  });

  it('listens with a kept callback and an Any target, and unlistens on both sides', async () => {
    const { win, calls, callbacks } = fakeWindow();
    const seen: unknown[] = [];
    const unlisten = await windowBridge(win).listen('tick', (event) => seen.push(event));
    expect(calls).toEqual([['plugin:event|listen', { event: 'tick', target: { kind: 'Any' }, handler: 99 }]]);
    callbacks.get(99)!({ event: 'tick', payload: 1499, id: 17 });
    expect(seen).toEqual([{ event: 'tick', payload: 1499, id: 17 }]);
    await unlisten();
    expect(calls.slice(1)).toEqual([
      ['unregisterListener', { event: 'tick', id: 17 }],
      ['plugin:event|unlisten', { event: 'tick', eventId: 17 }],
    ]);
  });

  it('passes a refusal on to the caller', async () => {
    const { win } = fakeWindow();
    vi.mocked(win.__BRIDGE_INTERNALS__.invoke).mockRejectedValueOnce('Command nope not found');
    await expect(windowBridge(win).invoke('nope')).rejects.toBe('Command nope not found');
  });
});
