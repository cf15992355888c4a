// Start-up script of every document in the main frame, run before the page's
// own scripts. The build puts in the web view's channel (bridge_channel_*.js);
// the native side fills in the other placeholders each run.
(() => {
  'use strict';
  const invokeKey = '{{INVOKE_KEY}}';
  const hiddenName = '{{HIDDEN_NAME}}';
  // The web view's message channel, taken now, like everything below, so
  // that a page script replacing it later cannot intercept calls.
  // `send(message)` posts one call and resolves with the native side's answer,
  // or with nothing when the native side drops the call.
  {{CHANNEL}}
  const randomValues = crypto.getRandomValues.bind(crypto);
  const stringify = JSON.stringify;

  const callbacks = new Map();
  // event name -> Map(event id -> { target, handlerId })
  const listeners = new Map();

  function define(object, members) {
    for (const [name, value] of Object.entries(members)) {
      Object.defineProperty(object, name, {
        value,
        writable: false,
        enumerable: false,
        configurable: false,
      });
    }
    return object;
  }

  function newCallbackId() {
    const id = randomValues(new Uint32Array(1))[0];
    return callbacks.has(id) ? newCallbackId() : id;
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId();
    callbacks.set(id, {callback, once});
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    const entry = callbacks.get(id);
    if (!entry) {
      console.warn(
        `No callback is registered under the id ${id}: the page may have been reloaded ` +
          'while the native side was still working on its request.',
      );
      return;
    }
    if (entry.once) callbacks.delete(id);
    if (typeof entry.callback === 'function') entry.callback(value);
  }

  function encodeArgs(args) {
    if (args instanceof ArrayBuffer) return {bytes: Array.from(new Uint8Array(args))};
    if (ArrayBuffer.isView(args)) {
      return {bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength))};
    }
    return {payload: stringify(args)};
  }

  function invoke(cmd, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((reply) => {
        resolve(reply);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((refusal) => {
        reject(refusal);
        unregisterCallback(callback);
      }, true);
      // A call that cannot be posted (arguments without a JSON form, a channel
      // that throws or refuses) rejects at once and lets its callbacks go.
      const giveUp = (reason) => {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(reason);
      };
      let posted;
      try {
        posted = send({
          cmd,
          callback,
          error,
          key: invokeKey,
          headers: (options && options.headers) || {},
          ...encodeArgs(args),
        });
      } catch (reason) {
        giveUp(reason);
        return;
      }
      // Messages reach the native side in the order they are posted. A call the
      // native side drops gets only the channel's empty answer: its promise
      // never settles and its callbacks are let go.
      posted.then((answer) => {
        if (answer && typeof answer === 'object') {
          runCallback(answer.ok ? callback : error, answer.value);
        } else {
          unregisterCallback(callback);
          unregisterCallback(error);
        }
      }, giveUp);
    });
  }

  function unregisterListener(event, eventId) {
    const table = listeners.get(event);
    const entry = table && table.get(eventId);
    if (entry) unregisterCallback(entry.handlerId);
  }

  function recordListener(event, eventId, target, handlerId) {
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(eventId, {target, handlerId});
  }

  function dispatch(eventData, eventIds) {
    const table = listeners.get(eventData.event);
    if (!table) return;
    for (const eventId of eventIds) {
      const entry = table.get(eventId);
      if (!entry) continue;
      eventData.id = eventId;
      runCallback(entry.handlerId, eventData);
    }
  }

  define(window, {
    __BRIDGE_INTERNALS__: define(
      {},
      {invoke, transformCallback, unregisterCallback, runCallback},
    ),
    __BRIDGE_EVENT_PLUGIN_INTERNALS__: define({}, {unregisterListener}),
    // Reached only by the scripts the native side sends; its name changes every run.
    [hiddenName]: define({}, {recordListener, dispatch}),
  });

  function isDragRegion(element) {
    return (
      element instanceof Element &&
      element.hasAttribute('data-drag-region') &&
      element.getAttribute('data-drag-region') !== 'false'
    );
  }

  document.addEventListener('mousedown', (press) => {
    if (press.button !== 0 || (press.detail !== 1 && press.detail !== 2)) return;
    if (!isDragRegion(press.target)) return;
    press.preventDefault();
    press.stopImmediatePropagation();
    invoke(
      press.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging',
    );
  });
})();
