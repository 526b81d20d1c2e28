/*
 * Supplies the JavaScript that defines the page API: every call in window.shell posts JSON text on
 * one script-message channel and resolves with the JSON the native side answers. invoke sends
 * {invoke, args} and every other method sends {op, args}. listen first registers the event with
 * the native side, then adds the handler to a per-event Set. Native code later calls the hidden
 * delivery function to run those handlers. A document-level mousedown handler turns presses on
 * drag-region elements into a window drag or a maximize toggle.
 */
#include "shell/page_api_script.hpp"

namespace kestrune::shell {

// The raw string literal has static storage, so the returned view stays valid for the whole
// program.
std::string_view page_api_script() {
  // The delivery name the script defines must stay equal to k_event_delivery, since PageEvents
  // builds its scripts from that constant. Delivery iterates over a copy of the handler Set, so a
  // handler that unlistens during delivery does not disturb the loop, and a throwing handler is
  // only logged. defineProperty without writable or configurable leaves window.shell and the
  // delivery function fixed for the page. event.detail is 2 on the second press of a double click.
  return R"JS((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.kestrune;
  // Answers arrive as JSON text.
  const post = (message) => channel.postMessage(JSON.stringify(message)).then((text) => JSON.parse(text));
  const operation = (name, args) => post({op: name, args: args ?? {}});

  const listeners = new Map();
  Object.defineProperty(window, '__kestruneDeliver', {
    value: (event, payload) => {
      for (const handler of [...(listeners.get(event) ?? [])]) {
        try { handler(payload); } catch (error) { console.error(error); }
      }
    },
  });

  const unlisten = async (event, handler) => {
    await operation('event.unlisten', {event});
    listeners.get(event)?.delete(handler);
  };

  const shell = {
    invoke: (name, args) => post({invoke: String(name), args: args ?? {}}),
    listen: async (event, handler) => {
      await operation('event.listen', {event});
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => unlisten(event, handler);
    },
    unlisten,
    dialog: Object.freeze({
      open: (options) => operation('dialog.open', options),
      save: (options) => operation('dialog.save', options),
      message: (text, options) => operation('dialog.message', {...(options ?? {}), text: String(text)}),
    }),
    window: Object.freeze({
      minimize: () => operation('window.minimize'),
      toggleMaximize: () => operation('window.toggle_maximize'),
      close: () => operation('window.close'),
      startDragging: () => operation('window.start_dragging'),
      isMaximized: () => operation('window.is_maximized'),
      innerSize: () => operation('window.inner_size'),
      outerPosition: () => operation('window.outer_position'),
      title: () => operation('window.title'),
      setTitle: (title) => operation('window.set_title', {title: String(title)}),
      setSize: (width, height) => operation('window.set_size', {width, height}),
    }),
  };
  Object.defineProperty(window, 'shell', {value: Object.freeze(shell), enumerable: true});

  // A left press on the element that carries the attribute itself (not on
  // something inside it, and never on a button) moves the window; the second
  // press of a double click toggles maximize instead.
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.hasAttribute('data-drag-region') || target.closest('button')) return;
    event.preventDefault();
    const done = event.detail === 2 ? shell.window.toggleMaximize() : shell.window.startDragging();
    done.catch((error) => console.error(error));
  });
})();
)JS";
}

}  // namespace kestrune::shell
