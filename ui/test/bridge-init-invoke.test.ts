// The native side's start-up script (src/bridge/bridge_init.js), run against a
// stand-in window whose message channel the test controls.
import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';

// Put together as the Linux build does: the WebKit message channel in its place.
const source = (name: string) => readFileSync(new URL(`../../src/bridge/${name}`, import.meta.url), 'utf8');
const script = source('bridge_init.js')
  .replace('{{CHANNEL}}', source('bridge_channel_webkit.js'))
  .replaceAll('{{INVOKE_KEY}}', 'k3y')
  .replaceAll('{{HIDDEN_NAME}}', '__hidden')
  .replaceAll('{{HANDLER_NAME}}', 'talvo');

type Internals = {
  invoke: (cmd: string, args?: unknown) => Promise<unknown>;
  runCallback: (id: number, value: unknown) => void;
};

// Loads the script with a channel whose postMessage is `post`; callback ids
// are 1, 2, 3... so the test knows them.
function loadBridge(post: (message: unknown) => Promise<unknown>) {
  let nextId = 0;
  const win: Record<string, unknown> = { webkit: { messageHandlers: { talvo: { postMessage: post } } } };
  const crypto = {
    getRandomValues: (array: Uint32Array) => {
      array[0] = ++nextId;
      return array;
    },
  };
  const console = { warn: vi.fn() };
  const document = { addEventListener: () => {} };
  new Function('window', 'crypto', 'console', 'document', script)(win, crypto, console, document);
  return { bridge: win.__BRIDGE_INTERNALS__ as Internals, warn: console.warn };
}

// Resolves with 'pending' when the promise has not settled once the queue has run.
function state(promise: Promise<unknown>) {
  return Promise.race([
    promise.then(
      () => 'resolved',
      () => 'rejected',
    ),
    new Promise((resolve) => setTimeout(() => resolve('pending'), 0)),
  ]);
}

// Whether the registry still holds the call's reply (1) and refusal (2) callbacks.
function registered(bridge: Internals, warn: ReturnType<typeof vi.fn>) {
  warn.mockClear();
  bridge.runCallback(1, 'late');
  bridge.runCallback(2, 'late');
  return 2 - warn.mock.calls.length;
}

describe('invoke in the start-up script', () => {
  it('settles once from the answer and keeps no callback', async () => {
    const { bridge, warn } = loadBridge(async () => ({ ok: true, value: null }));
    await expect(bridge.invoke('pause_pomodoro')).resolves.toBeNull();
    expect(registered(bridge, warn)).toBe(0);
  });

  it('lets the callbacks of a dropped call go and never settles', async () => {
    const { bridge, warn } = loadBridge(async () => undefined);
    const call = bridge.invoke('pause_pomodoro');
    expect(await state(call)).toBe('pending');
    expect(registered(bridge, warn)).toBe(0);
  });

  const unposted: [string, (message: unknown) => Promise<unknown>, unknown][] = [
    [
      'the channel throws',
      () => {
        throw new TypeError('cannot be cloned');
      },
      {},
    ],
    ['the channel refuses', () => Promise.reject(new Error('page is going away')), {}],
    ['the arguments have no JSON form', async () => ({ ok: true, value: null }), { n: 1n }],
  ];
  it.each(unposted)('rejects and keeps no callback when %s', async (_, post, args) => {
    const { bridge, warn } = loadBridge(post);
    const call = bridge.invoke('pause_pomodoro', args);
    expect(await state(call)).toBe('rejected');
    await expect(call).rejects.toBeInstanceOf(Error);
    expect(registered(bridge, warn)).toBe(0);
  });
});
