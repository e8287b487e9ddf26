// The page's side of the command bridge, injected at document start into the
// app's own documents only (the top frame and same-origin frames).
// - A call with a JSON body from the top frame is one script message to the
//   shell's handler, carrying the call token only this script holds. The shell
//   answers in the message's error channel (the page gets an Error whose
//   message is the answer): "1<json>" resolves the call, "0<json string>"
//   rejects it with that text, "2<base64>" resolves it with raw bytes.
// - A call with a raw-bytes body or answer, or from a subframe, is one fetch POST to
//   <origin>/__ipc/<command>; the shell answers 200 with JSON or raw bytes, or
//   400 with the error text as a JSON string. A raw body longer than PART_SIZE
//   goes as parts side by side, each a POST with an X-Body-Part header; the
//   shell answers 202 to each but the last, whose answer is the call's.
/* global window, fetch, console, atob, CustomEvent */
/* global __SELVANE_ORIGINS__, __SELVANE_IPC_BASE__, __SELVANE_FILE_BASE__, __SELVANE_RUNTIME_SETTINGS__ */
/* global __SELVANE_CALL_TOKEN__, __SELVANE_OBSERVE_CALLS__ */
(function () {
  'use strict';
  var ALLOWED = __SELVANE_ORIGINS__;
  var IPC_BASE = __SELVANE_IPC_BASE__;
  var FILE_BASE = __SELVANE_FILE_BASE__;
  if (ALLOWED.indexOf(window.location.origin) < 0) return;
  if (Object.prototype.hasOwnProperty.call(window, '__SELVANE_IPC__')) return;

  // Taken before any page script runs, so later page code cannot stand in for them.
  var ORIGIN = window.location.origin;
  var CALL_HEAD = __SELVANE_CALL_TOKEN__ + '\n' + ORIGIN + '\n';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var callHandler = window === window.top && handlers ? handlers.selvaneIpc : undefined;
  var post = callHandler ? callHandler.postMessage : undefined;
  var apply = Reflect.apply;
  // Commands that answer raw bytes (file contents, response bodies) keep the app scheme, which
  // carries bytes as they are.
  var BYTES_ANSWERS = ['plugin:fs|read_file', 'plugin:http|fetch_read_body'];
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  // Test builds only, once the page sets window.__selvaneAnnounceCalls: every call is also
  // announced as a "selvane-ipc-call" event ({ cmd, args }), whichever way it travels, so a
  // window test can see what the page asked.
  var OBSERVE_CALLS = __SELVANE_OBSERVE_CALLS__;

  var callbacks = new Map();
  var nextId = 1 + Math.floor(Math.random() * 1000000);

  function transformCallback(callback, once) {
    var id = nextId++;
    callbacks.set(id, { fn: callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function run(id, message) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(message);
    } catch (e) {
      console.error('[Selvane] bridge callback failed', e);
    }
  }

  function isBytes(args) {
    return args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args);
  }
  function toBody(args) {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return new Uint8Array(args);
  }

  function fromAnswer(text) {
    var kind = text.charAt(0);
    if (kind === '2') {
      var raw = atob(text.slice(1));
      var out = new Uint8Array(raw.length);
      for (var i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
      return out.buffer;
    }
    if (kind === '1') return parse(text.slice(1));
    if (kind === '0') throw parse(text.slice(1));
    throw text;
  }
  function unanswered() {
    throw 'The command bridge gave no answer.';
  }
  function answered(error) {
    return fromAnswer(error && typeof error.message === 'string' ? error.message : String(error));
  }

  function invoke(cmd, args, options) {
    if (args === undefined || args === null) args = {};
    if (OBSERVE_CALLS && window.__selvaneAnnounceCalls === true)
      window.dispatchEvent(new CustomEvent('selvane-ipc-call', { detail: { cmd: cmd, args: args } }));
    if (post && !isBytes(args) && BYTES_ANSWERS.indexOf(cmd) < 0) {
      var given = options && options.headers;
      var named = '{}';
      if (given) {
        var texts = {};
        Object.keys(given).forEach(function (k) {
          texts[k] = String(given[k]);
        });
        named = stringify(texts);
      }
      var body = stringify(args);
      var message = CALL_HEAD + encodeURIComponent(cmd) + '\n' + named + '\n' + (body === undefined ? '' : body);
      return apply(post, callHandler, [message]).then(unanswered, answered);
    }
    return viaScheme(cmd, args, options);
  }

  // WebKit hands a large request body to the shell in a time that grows faster than its size;
  // parts of a few megabytes sent side by side arrive several times sooner.
  var PART_SIZE = 4 * 1024 * 1024;
  var PART_TAKEN = {};
  var nextUpload = 1;
  var uploadTag = Math.floor(Math.random() * 1e9).toString(36);

  function viaScheme(cmd, args, options) {
    var headers = {};
    var given = (options && options.headers) || {};
    Object.keys(given).forEach(function (k) {
      headers[k] = String(given[k]);
    });
    if (isBytes(args)) {
      var bytes = toBody(args);
      headers['Content-Type'] = 'application/octet-stream';
      return bytes.byteLength > PART_SIZE ? inParts(cmd, bytes, headers) : send(cmd, bytes, headers);
    }
    headers['Content-Type'] = 'application/json';
    return send(cmd, JSON.stringify(args), headers);
  }

  function inParts(cmd, bytes, headers) {
    var total = bytes.byteLength;
    var count = Math.ceil(total / PART_SIZE);
    var size = Math.ceil(total / count);
    var upload = uploadTag + '-' + nextUpload++;
    var sent = [];
    for (var i = 0; i < count; i++) {
      var partHeaders = Object.assign({}, headers);
      partHeaders['X-Body-Part'] = upload + ' ' + i + ' ' + count + ' ' + total;
      sent.push(send(cmd, bytes.subarray(i * size, Math.min(total, (i + 1) * size)), partHeaders));
    }
    return Promise.all(sent).then(function (answers) {
      for (var k = 0; k < answers.length; k++) if (answers[k] !== PART_TAKEN) return answers[k];
      return unanswered();
    });
  }

  function send(cmd, body, headers) {
    return fetch(IPC_BASE + encodeURIComponent(cmd), {
      method: 'POST',
      body: body,
      headers: headers,
      // The shell reads the calling document from the Referer of a same-origin call.
      referrerPolicy: 'same-origin',
    }).then(
      function (res) {
        var type = res.headers.get('Content-Type') || '';
        if (res.status === 202) return PART_TAKEN;
        if (res.ok) {
          if (type.indexOf('application/octet-stream') === 0) return res.arrayBuffer();
          return res.text().then(function (t) {
            return t === '' ? null : JSON.parse(t);
          });
        }
        return res.text().then(function (t) {
          var err;
          try {
            err = JSON.parse(t);
          } catch {
            err = t;
          }
          throw err;
        });
      },
    );
  }

  function convertFileSrc(path) {
    return FILE_BASE + encodeURIComponent(path);
  }

  var bridge = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    convertFileSrc: convertFileSrc,
  });

  // Native -> page: events carry the id of the callback given to plugin:event|listen.
  Object.defineProperty(window, '__SELVANE_IPC__', {
    value: Object.freeze({
      push: function (msg) {
        if (!msg || typeof msg !== 'object') return;
        if (msg.kind === 'event') run(msg.handler, { event: msg.event, id: msg.id, payload: msg.payload });
        else if (msg.kind === 'channel') run(msg.id, msg.message);
      },
    }),
  });
  // The deployment settings chosen at run time (cloud address and public key).
  Object.defineProperty(window, '__SELVANE_RUNTIME__', { value: Object.freeze(__SELVANE_RUNTIME_SETTINGS__) });
  Object.defineProperty(window, 'ipcBridge', { value: bridge, enumerable: true });
  Object.defineProperty(window, 'ipcBridgeAlias', { value: bridge, enumerable: true });

  // The page's alert becomes a native message box (not awaited); confirm has
  // no native counterpart granted, so it counts as declined.
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message === undefined ? '' : message) }).catch(function () {});
  };
  window.confirm = function () {
    return false;
  };

  // Links meant for a new window open with the system's handler.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var target = event.target;
    var link = target && target.closest ? target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    var href = link.href || '';
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(href)) return;
    event.preventDefault();
    invoke('plugin:shell|open', { path: href }).catch(function (e) {
      console.error('[Selvane] could not open the link', e);
    });
  });
})();
