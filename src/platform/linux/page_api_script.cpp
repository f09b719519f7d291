#include "platform/linux/page_api_script.h"

namespace murmel::platform::linux_impl {

std::string_view page_api_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__MURMEL__')) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;

  document.addEventListener('murmel-bridge:reply', (e) => {
    let reply;
    try { reply = JSON.parse(e.detail); } catch (_) { return; }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value); else call.reject(reply.value);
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

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent('murmel-bridge:invoke',
        { detail: JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args }) }));
    });
  }
  function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (handlers) { handlers.delete(id); if (handlers.size === 0) listeners.delete(event); }
  }
  function listen(event, handler) {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => unlisten(event, id));
  }
  function readFile(path) {
    return invoke('plugin:fs|read_file', { path }).then((text) => {
      const raw = atob(text);
      const bytes = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
      return bytes;
    });
  }
  const api = Object.freeze({ invoke, listen, unlisten, readFile });
  Object.defineProperty(window, '__MURMEL__', { value: api, writable: false, configurable: false, enumerable: false });

  // alert and confirm as native dialogs; both answer through a promise here.
  window.alert = (message) => { invoke('plugin:dialog|message', { message: String(message ?? '') }); };
  window.confirm = (message) => invoke('plugin:dialog|confirm', { message: String(message ?? '') });
})();
)JS";
  return kScript;
}

std::string_view bridge_relay_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.murmel;
  if (!handler) return;
  const answer = (id, ok, value) => document.dispatchEvent(
    new CustomEvent('murmel-bridge:reply', { detail: JSON.stringify({ id, ok, value }) }));
  document.addEventListener('murmel-bridge:invoke', (e) => {
    let call;
    try { call = JSON.parse(e.detail); } catch (_) { return; }
    if (typeof call.id !== 'number') return;
    handler.postMessage(JSON.stringify({ cmd: call.cmd, args: call.args })).then(
      (text) => { const r = JSON.parse(text); answer(call.id, r.ok, r.value); },
      (err) => answer(call.id, false, String((err && err.message) || err)));
  });
  globalThis.__murmelDeliver = (message) => document.dispatchEvent(
    new CustomEvent('murmel-bridge:event', { detail: message }));
})();
)JS";
  return kScript;
}

}  // namespace murmel::platform::linux_impl
