/*
 * Supplies, as raw string constants, the two scripts that join a page to the native side: the page
 * API, which defines window.__MURMEL__, and the relay, which forwards calls to the native message
 * handler. A call goes from the page API as a 'murmel-bridge:invoke' event to the relay, then to
 * handler.postMessage. Its answer comes back as a 'murmel-bridge:reply' event matched by call id.
 * Native events arrive through __murmelDeliver as 'murmel-bridge:event'. Every event detail is
 * JSON text.
 */
#include "platform/linux/page_api_script.h"

namespace murmel::platform::linux_impl {

std::string_view page_api_script() {
  // Each call takes the next id from nextCall and waits in pending until a reply with that id
  // arrives. A reply with failure rejects with an Error, one with ok resolves with value, and any
  // other reply rejects with value as given. Arguments that JSON.stringify refuses reject at once
  // and leave nothing in pending. listen files the handler under the id the native side returns;
  // the returned function removes it once only and drops an event's map when it empties. Handlers
  // run over a copy of the map, so one that unlistens mid-dispatch does not upset the loop.
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__MURMEL__')) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;

  document.addEventListener('murmel-bridge:reply', (e) => {
    let reply;
    try { reply = JSON.parse(e.detail); } catch (_) { return; }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.failure !== undefined) call.reject(new Error(reply.failure));
    else if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.value);
  });
  document.addEventListener('murmel-bridge:event', (e) => {
    let message;
    try { message = JSON.parse(e.detail); } catch (_) { return; }
    const handlers = listeners.get(message.event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try { handler({ event: message.event, payload: message.payload }); } catch (err) { console.error(err); }
    }
  });

  function invoke(name, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      let detail;
      try {
        detail = JSON.stringify({ id, cmd: String(name), args: args === undefined ? {} : args });
      } catch (err) {
        pending.delete(id);
        reject(new Error('The arguments cannot be sent: ' + err.message));
        return;
      }
      document.dispatchEvent(new CustomEvent('murmel-bridge:invoke', { detail }));
    });
  }
  function listen(event, handler) {
    return invoke('plugin:event|listen', { event }).then((id) => {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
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

  // alert and confirm open native dialogs; both answer a promise.
  window.alert = (message) => invoke('plugin:dialog|message', { message: String(message ?? '') });
  window.confirm = (message) => invoke('plugin:dialog|confirm', { message: String(message ?? '') });
})();
)JS";
  return kScript;
}

std::string_view bridge_relay_script() {
  // The relay does nothing unless the 'murmel' handler is reachable from its world. It keeps the
  // call id in a closure and posts only cmd and args; a reply text that does not parse or lacks a
  // boolean ok, and a rejected post, both become a failure for that id.
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.murmel;
  if (!handler) return;
  const answer = (reply) => document.dispatchEvent(
    new CustomEvent('murmel-bridge:reply', { detail: JSON.stringify(reply) }));
  document.addEventListener('murmel-bridge:invoke', (e) => {
    let call;
    try { call = JSON.parse(e.detail); } catch (_) { return; }
    if (typeof call.id !== 'number') return;
    handler.postMessage(JSON.stringify({ cmd: call.cmd, args: call.args })).then(
      (text) => {
        let reply;
        try { reply = JSON.parse(text); } catch (_) { reply = undefined; }
        if (!reply || typeof reply.ok !== 'boolean') answer({ id: call.id, failure: 'The bridge gave no answer' });
        else answer({ id: call.id, ok: reply.ok, value: reply.value });
      },
      (err) => answer({ id: call.id, failure: String((err && err.message) || err) }));
  });
  globalThis.__murmelDeliver = (message) => document.dispatchEvent(
    new CustomEvent('murmel-bridge:event', { detail: message }));
})();
)JS";
  return kScript;
}

}  // namespace murmel::platform::linux_impl
