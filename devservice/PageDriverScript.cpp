#include "PageDriver.h"

namespace devservice {

std::string pageDriverScript() {
    return R"JS(
(function () {
  'use strict';
  var instance = Math.random().toString(36).slice(2) + Date.now().toString(36);
  // Reports go out one after another: side-by-side requests may reach the service in any
  // order, and the tests read the order of the events from the order of the requests.
  var queue = Promise.resolve();
  // A request that has not settled in time is given up (it fails): a navigation that turns
  // into a download can leave the page's requests in flight hanging, neither answered nor
  // failed, which would stop the driver for good.
  function request(url, init, seconds) {
    var abort = new AbortController();
    setTimeout(function () { abort.abort(); }, seconds * 1000);
    return fetch(url, Object.assign({ signal: abort.signal }, init || {}));
  }
  function later(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  // A report that fails (cut off by such a navigation) is sent again, a few times.
  function send(body, attempts) {
    return request('/page/event', { method: 'POST',
      headers: { 'Content-Type': 'application/json' }, body: body }, 5)
      .catch(function () {
        if (attempts > 1) return later(200).then(function () { return send(body, attempts - 1); });
      });
  }
  function report(event, data) {
    var body = JSON.stringify(Object.assign({ event: event, page: instance }, data || {}));
    queue = queue.then(function () { return send(body, 4); });
    return queue;
  }
  function events(ev) { report('driver-event', { detail: ev }); }

  var actions = {
    // What the application gave the page.
    native: function () {
      var k = window.veskNative;
      if (!k) return { present: false, webkit: typeof window.webkit };
      var members = {};
      Object.keys(k).forEach(function (n) { members[n] = typeof k[n]; });
      return { present: true, platform: k.platform, version: k.version,
               capabilities: k.capabilities, members: members,
               classes: document.documentElement.className,
               style: !!document.getElementById('vesk-mac-style'), webkit: typeof window.webkit };
    },
    // Calls a member of window.veskNative with the given arguments.
    call: function (c) {
      var k = window.veskNative;
      if (!k || typeof k[c.method] !== 'function') return { called: false };
      k[c.method].apply(k, c.args || []);
      return { called: true };
    },
    // Posts a body of any shape straight to a handler.
    post: function (c) {
      window.webkit.messageHandlers[c.handler].postMessage(c.body);
      return { posted: true };
    },
    voice: function (c) {
      var vm = document.getElementById('vm');
      if (!vm) return { found: false };
      if (c.on) vm.classList.add('on'); else vm.classList.remove('on');
      return { found: true };
    },
    click: function (c) {
      var el = document.getElementById(c.element);
      if (!el) return { found: false };
      el.click();
      return { found: true };
    },
    store: function (c) { localStorage.setItem('zuroru-test', String(c.value)); return { stored: true }; },
    fetch: function (c) { fetch(c.url, { method: c.method || 'GET' }).catch(function () {}); return {}; },
    frames: function (c) {
      (c.urls || []).forEach(function (u) {
        var f = document.createElement('iframe');
        f.src = u;
        f.style.width = '200px';
        f.style.height = '60px';
        document.body.appendChild(f);
      });
      return { added: (c.urls || []).length };
    },
    // Navigates once the command is reported: a navigation that turns into a download stops
    // the page's loads in flight.
    navigate: function (c) { return { then: function () { location.href = c.url; } }; },
    open: function (c) { var w = window.open(c.url, c.target || '_blank'); return { window: !!w }; },
    // Replaces the page with a blob: document (an address that is no trusted origin) that
    // navigates the main frame to `url` and, until it is replaced, keeps posting each of
    // `posts` ({"handler", "body"}) every few milliseconds.
    replace: function (c) {
      var html = '<!doctype html><meta charset="utf-8"><title>Replaced (stand-in)</title><script>' +
        'var posts = ' + JSON.stringify(c.posts || []) + ';' +
        'function post() { posts.forEach(function (p) {' +
        '  try { window.webkit.messageHandlers[p.handler].postMessage(p.body); } catch (e) {} }); }' +
        'post(); setInterval(post, 5); location.href = ' + JSON.stringify(c.url) + ';' +
        '<\/script>';
      var url = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
      return { then: function () { location.href = url; } };
    },
    // The desktop apps through the page's own fetch (which the application may answer): one
    // request, reported with its status, the "x-vesk-local" header and the body (a frame's
    // JPEG as its length).
    macFetch: function (c) {
      var url = c.bare ? c.path : '/api/vesk?path=' + encodeURIComponent(c.path);
      return fetch(url, { method: c.method || 'GET' }).then(function (r) {
        return r.text().then(function (t) {
          var body = null;
          try { body = JSON.parse(t); } catch (e) { body = t; }
          if (body && typeof body.jpeg === 'string') { body.jpeg_chars = body.jpeg.length; delete body.jpeg; }
          return { status: r.status, local: r.headers.get('x-vesk-local'), body: body };
        });
      });
    },
    // A message on the "veskMac" bridge: its reply, or the error it was refused with.
    macPost: function (c) {
      var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veskMac;
      if (!h) return { present: false };
      return h.postMessage(c.body).then(function (v) { return { reply: v }; },
                                        function (e) { return { error: String(e) }; });
    },
    // The in-page desktop: live frames of one app, shown (or only fetched) one after another.
    macDesk: function (c) {
      var desk = document.getElementById('macdesk') || document.createElement('div');
      desk.id = 'macdesk';
      if (!desk.parentNode) (document.getElementById('desk') || document.body).appendChild(desk);
      var img = document.getElementById('macdesk-img') || document.createElement('img');
      img.id = 'macdesk-img';
      img.style.maxWidth = '100%';
      if (!img.parentNode) desk.appendChild(img);
      window.veskMacDesk.app = c.app;  // the app the picture's clicks and keys go to
      return window.veskMacDesk.frames(c.app, c.frames || 1, c.display !== false, c.max_width);
    },
    // A user's click, wheel or key on the in-page desktop's picture, at a point given as
    // fractions of the picture: the page's own handler sends it; the route's answer comes back.
    macInput: function (c) {
      var img = document.getElementById('macdesk-img');
      if (!img) return { error: 'no desktop' };
      var box = document.getElementById('macdesk-front');
      if (box && c.focus) box.checked = c.focus === 'front';
      var r = img.getBoundingClientRect();
      var at = { clientX: r.left + (c.fx || 0) * r.width, clientY: r.top + (c.fy || 0) * r.height,
                 bubbles: true, cancelable: true };
      var e;
      if (c.kind === 'click') e = new MouseEvent('click', Object.assign({ detail: c.count || 1 }, at));
      else if (c.kind === 'wheel') e = new WheelEvent('wheel', Object.assign({ deltaX: c.dx || 0, deltaY: c.dy || 0 }, at));
      else e = new KeyboardEvent('keydown', { key: c.key, ctrlKey: !!c.ctrl, altKey: !!c.alt,
                                              metaKey: !!c.meta, shiftKey: !!c.shift, bubbles: true, cancelable: true });
      window.veskMacDesk.lastInput = null;
      img.dispatchEvent(e);
      if (!window.veskMacDesk.lastInput) return { error: 'not sent' };
      return window.veskMacDesk.lastInput.then(function (j) {
        return { ok: j.ok, state: j.state, input_via: j.input_via, input_mode: j.input_mode,
                 raised: j.raised, error: j.error };
      });
    },
    // A file input over the whole page, for a real click to open the chooser (the engine opens
    // it only on a user's gesture); the file picked is read in the page and reported.
    pickFile: function () {
      var input = document.createElement('input');
      input.type = 'file';
      input.id = 'pick-file';
      input.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;opacity:0.01';
      input.addEventListener('change', function () {
        var file = input.files[0];
        input.remove();
        if (!file) return report('file-read', { error: 'nothing picked' });
        var reader = new FileReader();
        reader.onload = function () { report('file-read', { name: file.name, text: reader.result }); };
        reader.onerror = function () { report('file-read', { name: file.name, error: String(reader.error) }); };
        reader.readAsText(file);
      });
      document.body.appendChild(input);
      return { shown: true };
    },
    dialog: function (c) {
      if (c.kind === 'alert') { alert(c.message); return { closed: true }; }
      if (c.kind === 'confirm') return { answer: confirm(c.message) };
      var answer = prompt(c.message, c.text);
      return { answer: answer === null ? null : answer };
    }
  };

  function run(cmd) {
    var result;
    try {
      result = actions[cmd.action] ? actions[cmd.action](cmd) : { error: 'unknown action' };
    } catch (e) {
      result = { error: String(e) };
    }
    if (result instanceof Promise) {
      result.then(function (r) { return r; }, function (e) { return { error: String(e) }; })
        .then(function (r) { report('command-done', { id: cmd.id, action: cmd.action, result: r }); });
      return;
    }
    var after = result && typeof result.then === 'function' ? result.then : null;
    if (after) result = {};
    report('command-done', { id: cmd.id, action: cmd.action, result: result }).then(function () {
      if (after) after();
    });
  }

  // Each command is taken (acknowledged) before it runs, so a command is never run twice even
  // when the page reloads around it, and one whose delivery was cut off comes again.
  function take(cmd) {
    return takeOnce(cmd, 4).then(function (taken) { if (taken) run(cmd); });
  }
  // An answer cut off by a navigation is asked for again: the service gives the same page the
  // same answer, and the command runs once.
  function takeOnce(cmd, attempts) {
    return request('/page/commands/ack', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: cmd.id, page: instance }) }, 10)
      .then(function (r) { return r.ok; }, function (e) {
        if (attempts <= 1) throw e;
        return later(200).then(function () { return takeOnce(cmd, attempts - 1); });
      });
  }

  function poll() {
    // The service holds a poll up to 20 s; one that takes longer is given up and made again.
    request('/page/commands?page=' + instance, {}, 30).then(function (r) { return r.json(); })
      .then(function (j) {
        var chain = Promise.resolve();
        (j.commands || []).forEach(function (cmd) {
          chain = chain.then(function () { return take(cmd); }).catch(function () {});
        });
        chain.then(function () { if (!j.replaced) poll(); });
      }).catch(function () { setTimeout(poll, 500); });
  }

  function start() {
    if (window.veskNative && window.veskNative.on) window.veskNative.on('*', events);
    report('driver-ready', { signedIn: document.body.getAttribute('data-signed-in') === 'true',
                             native: !!window.veskNative,
                             stored: localStorage.getItem('zuroru-test') });
    poll();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
)JS";
}

std::string probeFramePage() {
    return R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Frame probe (stand-in)</title></head>
<body style="font:12px monospace;color:#e8e6e1;background:#101218">frame probe
<script>
(function () {
  var found = { webkit: typeof window.webkit, native: typeof window.veskNative,
                origin: location.origin, posted: false, parentPosted: false };
  try {
    window.webkit.messageHandlers.vesk.postMessage({ type: 'dictation.start' });
    found.posted = true;
  } catch (e) { found.postError = String(e); }
  try {
    parent.webkit.messageHandlers.vesk.postMessage({ type: 'dictation.stop' });
    found.parentPosted = true;
  } catch (e) { found.parentError = String(e); }
  try {
    window.webkit.messageHandlers.veskMac.postMessage({ type: 'status' });
    found.macPosted = true;
  } catch (e) { found.macPosted = false; }
  try {
    parent.webkit.messageHandlers.veskMac.postMessage({ type: 'status' });
    found.macParentPosted = true;
  } catch (e) { found.macParentPosted = false; }
  fetch('/page/event', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(Object.assign({ event: 'frame-probe' }, found)) }).catch(function () {});
})();
</script></body></html>
)HTML";
}

std::string signInFollowScript() {
    return R"JS(
(function () {
  fetch('/page/signin-mode').then(function (r) { return r.json(); }).then(function (m) {
    var ok = document.getElementById('signin'), err = document.getElementById('signin-error');
    if (m.follow === 'ok' && ok) location.href = ok.href;
    else if (m.follow === 'error' && err) location.href = err.href;
    else if (m.follow === 'wrong-state' && ok)
      location.href = ok.href.replace(/state=([^&#]*)/, function (all, s) { return 'state=' + s + 'x'; });
  }).catch(function () {});
})();
)JS";
}

}  // namespace devservice
