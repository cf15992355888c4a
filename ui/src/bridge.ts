// The one place where the page reaches the native side: command calls and
// event listeners through the bridge objects that the window's start-up
// script defines before this script runs.

export interface BridgeEvent<T> {
  event: string;
  payload: T;
  id: number;
  /** The timer's events: their place among every event the timer has sent, counting up from 1. */
  order?: number;
}

export type Unlisten = () => Promise<void>;

export interface Bridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten>;
}

interface BridgeInternals {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (value: never) => void, once?: boolean): number;
}

interface EventInternals {
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __BRIDGE_INTERNALS__: BridgeInternals;
    __BRIDGE_EVENT_PLUGIN_INTERNALS__: EventInternals;
  }
}

export function windowBridge(win: Window = window): Bridge {
  const invoke = <T>(command: string, args: Record<string, unknown> = {}) =>
    win.__BRIDGE_INTERNALS__.invoke(command, args) as Promise<T>;

  return {
    invoke,
    async listen<T>(event: string, handler: (event: BridgeEvent<T>) => void) {
      const handlerId = win.__BRIDGE_INTERNALS__.transformCallback(handler, false);
      const eventId = await invoke<number>('plugin:event|listen', {
        event,
        target: { kind: 'Any' },
        handler: handlerId,
      });
      return async () => {
        win.__BRIDGE_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
        await invoke('plugin:event|unlisten', { event, eventId });
      };
    },
  };
}
