// The page API (window.__MURMEL__) over murmel-devbridge's HTTP bridge, for
// browser tests. A test installs it before the page loads, after setting
// window.__MURMEL_DEVBRIDGE__ = { token }. The contract is the one of
// src/frontend/src/bridge/page-api.ts: a rejected call rejects with the
// native side's JSON value (a string); a call that cannot be carried
// rejects with an Error.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__MURMEL__')) return;
  const config = window.__MURMEL_DEVBRIDGE__;
  if (!config || typeof config.token !== 'string') return;
  const token = config.token;
  // One page per document: a reload starts without subscriptions.
  const page = crypto.randomUUID();
  const label = location.pathname.startsWith('/src/overlay/') ? 'recording_overlay' : 'main';
  const listeners = new Map();
  let polling = false;

  async function post(path, body) {
    const response = await fetch(path, {
      method: 'POST',
      headers: { authorization: 'Bearer ' + token, 'content-type': 'application/json' },
      body,
    });
    if (!response.ok) throw new Error('The bridge answered ' + response.status);
    return response.json();
  }

  function invoke(name, args) {
    let body;
    try {
      body = JSON.stringify({ page, window: label, cmd: String(name), args: args === undefined ? {} : args });
    } catch (err) {
      return Promise.reject(new Error('The arguments cannot be sent: ' + err.message));
    }
    return post('/invoke', body).then((reply) => {
      if (!reply || typeof reply.ok !== 'boolean') throw new Error('The bridge gave no answer');
      if (reply.ok) return reply.value;
      throw reply.value;
    });
  }

  function deliver(message) {
    const handlers = listeners.get(message.event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try { handler({ event: message.event, payload: message.payload }); } catch (err) { console.error(err); }
    }
  }

  async function poll() {
    if (polling) return;
    polling = true;
    const body = JSON.stringify({ page, window: label });
    for (;;) {
      try {
        for (const message of await post('/events', body)) deliver(message);
      } catch (_) {
        // The bridge is gone or restarting: ask again a little later.
        await new Promise((ok) => setTimeout(ok, 250));
      }
    }
  }

  function listen(event, handler) {
    return invoke('plugin:event|listen', { event }).then((id) => {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      poll();
      let ended = false;
      return () => {
        if (ended) return;
        ended = true;
        const handlers = listeners.get(event);
        if (handlers) { handlers.delete(id); if (handlers.size === 0) listeners.delete(event); }
        invoke('plugin:event|unlisten', { event, id }).catch(() => {});
      };
    });
  }

  Object.defineProperty(window, '__MURMEL__', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false, enumerable: false });
  window.alert = (message) => invoke('plugin:dialog|message', { message: String(message ?? '') });
  window.confirm = (message) => invoke('plugin:dialog|confirm', { message: String(message ?? '') });
})();
