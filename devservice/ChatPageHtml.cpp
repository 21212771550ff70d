#include <string>

#include "PageDriver.h"
#include "PageHtml.h"

namespace devservice {

// Page contract the application relies on: element ids "gate" (visible only when signed out),
// "newChat", "say" and "vm" (voice overlay, open while it has class "on"), and the functions
// window.veskSetSession(token) and window.launchApp(name, title). What the page does is
// reported to POST /page/event so tests can see it in the recorded requests.
static const char* const kPage = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Vesk (local stand-in)</title>
<style>
*{box-sizing:border-box}
body{font:15px system-ui,sans-serif;background:#07080b;color:#e8e6e1;margin:0;height:100vh;
  display:flex;flex-direction:column}
header{display:flex;gap:8px;align-items:center;padding:10px 14px;border-bottom:1px solid #22242b}
header h1{font-size:16px;margin:0 auto 0 0}
.standin{font-size:12px;color:#d4a34a}
button{font:inherit;padding:6px 12px;border-radius:8px;border:1px solid #3a3d46;
  background:#14161c;color:#e8e6e1;cursor:pointer}
button.primary{background:#d4a34a;color:#07080b;border-color:#d4a34a;font-weight:600}
#gate{margin:auto;max-width:420px;padding:32px;border:1px solid #2a2c33;border-radius:12px;
  background:#101218;display:flex;flex-direction:column;gap:10px}
#gate-error{color:#ff8a80;min-height:1em}
#chat{flex:1;display:flex;min-height:0}
#main{flex:1;display:flex;flex-direction:column;min-width:0}
#log{flex:1;overflow:auto;padding:14px;display:flex;flex-direction:column;gap:8px}
.msg{max-width:75%;padding:8px 12px;border-radius:10px;white-space:pre-wrap}
.msg.user{align-self:flex-end;background:#262a35}
.msg.assistant{align-self:flex-start;background:#15171d;border:1px solid #2a2c33}
.msg.error{color:#ff8a80}
#composer{display:flex;gap:8px;padding:12px;border-top:1px solid #22242b}
#say{flex:1;min-height:44px;resize:vertical;font:inherit;background:#101218;color:#e8e6e1;
  border:1px solid #3a3d46;border-radius:8px;padding:8px}
#side{width:260px;border-left:1px solid #22242b;padding:12px;display:flex;flex-direction:column;
  gap:8px;overflow:auto}
#native{display:none;flex-direction:column;gap:6px}
#native.on{display:flex}
#events{font:12px monospace;white-space:pre-wrap;color:#a8a6a1}
#desk{position:relative;min-height:120px}
.win{border:1px solid #3a3d46;border-radius:8px;background:#101218;margin-top:8px}
.win .bar{display:flex;align-items:center;gap:6px;padding:4px 8px;border-bottom:1px solid #22242b}
.win .tl{width:12px;height:12px;border-radius:6px;background:#e0605a;border:0;padding:0}
.win .body{padding:8px;font-size:12px}
.win img{max-width:100%}
#vm{display:none;position:fixed;inset:0;background:rgba(7,8,11,.96);z-index:10;
  flex-direction:column;align-items:center;justify-content:center;gap:16px}
#vm.on{display:flex}
</style></head>
<body data-signed-in="{{SIGNED_IN}}">
<header>
  <h1>Vesk</h1>
  <span class="standin" id="standin">Local stand-in for the Vesk service</span>
  {{HEADER_BUTTONS}}
</header>
{{BODY}}
<script>
(function () {
  'use strict';
  var signedIn = document.body.getAttribute('data-signed-in') === 'true';
  function $(id) { return document.getElementById(id); }
  function relay(path) { return '/api/vesk?path=' + encodeURIComponent(path); }
  function report(event, data) {
    var body = Object.assign({ event: event }, data || {});
    return fetch('/page/event', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body) }).catch(function () {});
  }
  function note(text) {
    var ev = $('events');
    if (ev) ev.textContent = (text + '\n' + ev.textContent).slice(0, 4000);
  }

  // Signs the page in with a token the application holds: the service sets the session cookie.
  window.veskSetSession = function (token) {
    report('veskSetSession', { token: String(token) });
    return fetch('/page/session', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ token: String(token) }) }).then(function (r) {
        if (r.ok) { location.reload(); return true; }
        var err = $('gate-error');
        if (err) err.textContent = 'That session is not known to the service.';
        return false;
      });
  };

  // Opens a window of a desktop app on the page's desktop and shows one frame of it.
  window.launchApp = function (name, title) {
    name = String(name); title = title ? String(title) : name;
    report('launchApp', { name: name, title: title });
    var desk = $('desk');
    if (!desk) return false;
    var win = document.createElement('div');
    win.className = 'win';
    win.setAttribute('data-app', name);
    var bar = document.createElement('div'); bar.className = 'bar';
    var close = document.createElement('button'); close.className = 'tl'; close.title = 'Close';
    close.onclick = function () { win.remove(); };
    var label = document.createElement('span'); label.textContent = title;
    bar.appendChild(close); bar.appendChild(label);
    var body = document.createElement('div'); body.className = 'body'; body.textContent = 'Opening…';
    win.appendChild(bar); win.appendChild(body); desk.appendChild(win);
    fetch(relay('/macapp?do=frame&app=' + name)).then(function (r) {
      return r.json().then(function (j) { return { status: r.status, j: j }; });
    }).then(function (a) {
      if (a.j && a.j.jpeg) {
        var img = document.createElement('img'); img.src = 'data:image/jpeg;base64,' + a.j.jpeg;
        body.textContent = ''; body.appendChild(img);
      } else {
        body.textContent = (a.j && (a.j.message || a.j.error)) || ('status ' + a.status);
      }
    }).catch(function (e) { body.textContent = String(e); });
    return true;
  };

  // The in-page desktop: the app library, live frames of one app, clicks and keys sent back.
  // Every request is the local route through the relay, which the application may answer.
  var macDesk = window.veskMacDesk = {
    app: null,
    live: false,
    route: function (q) {
      return fetch(relay('/macapp?' + q)).then(function (r) { return r.json(); });
    },
    show: function (j) {
      var img = $('macdesk-img');
      if (!img || !j || !j.jpeg) return Promise.resolve();
      img.src = 'data:image/jpeg;base64,' + j.jpeg;
      img.setAttribute('data-w', j.w); img.setAttribute('data-h', j.h);
      return img.decode ? img.decode().catch(function () {}) : Promise.resolve();
    },
    // n frames one after another; resolves with the count, time and the last answer's state.
    frames: function (app, n, display, maxWidth) {
      // fresh: answers with a frame newer than the one before (another capture time); the
      // first answer shows a frame from before the run and is not counted
      var started = performance.now(), done = 0, fresh = 0, last = null;
      var q = 'do=frame&app=' + encodeURIComponent(app) + (maxWidth ? '&max_width=' + maxWidth : '');
      function next() {
        if (done >= n) {
          var ms = performance.now() - started;
          return { frames: done, fresh: fresh, ms: ms, fps: done * 1000 / ms,
                   last: last && { state: last.state, w: last.w, h: last.h, via: last.via, ok: last.ok } };
        }
        return macDesk.route(q).then(function (j) {
          if (last && j.at !== last.at) fresh++;
          last = j; done++;
          return display ? macDesk.show(j) : null;
        }).then(next);
      }
      return Promise.resolve().then(next);
    },
    open: function (app) {
      macDesk.app = app;
      return macDesk.route('do=launch&app=' + encodeURIComponent(app)).then(function (j) {
        macDesk.show(j);
        if (!macDesk.live) { macDesk.live = true; macDesk.loop(); }
        return j;
      });
    },
    loop: function () {
      if (!macDesk.app) { macDesk.live = false; return; }
      macDesk.route('do=frame&app=' + encodeURIComponent(macDesk.app)).then(macDesk.show)
        .catch(function () {}).then(function () { setTimeout(macDesk.loop, 100); });
    },
    list: function () {
      var k = window.veskNative;
      var p = k && k.macApps ? k.macApps.list()
        : fetch(relay('/macapps?do=list')).then(function (r) { return r.json(); })
            .then(function (j) { return j.vesk || []; });
      return p.then(function (apps) {
        var ul = $('macdesk-apps');
        if (!ul) return apps;
        ul.textContent = '';
        (apps || []).forEach(function (a) {
          var b = document.createElement('button');
          b.textContent = a.name || a.bundle_id;
          b.onclick = function () { macDesk.open(a.bundle_id); };
          ul.appendChild(b);
        });
        return apps;
      });
    }
  };

  // What a user does on the picture, as the route's query: a click or a wheel at its point
  // (with the picture's size, which the application scales to the window), a character typed
  // as text, any other key by its name with the modifiers held. The mode box picks the input
  // mode; unset, the application's saved one holds.
  macDesk.queryFor = function (e, rect) {
    var app = 'app=' + encodeURIComponent(macDesk.app);
    var at = '&x=' + Math.round(e.clientX - rect.left) + '&y=' + Math.round(e.clientY - rect.top) +
      '&w=' + Math.round(rect.width) + '&h=' + Math.round(rect.height);
    var box = $('macdesk-front');
    var focus = box ? '&focus=' + (box.checked ? 'front' : 'inside') : '';
    if (e.type === 'click') return 'do=click&' + app + at + (e.detail > 1 ? '&n=' + e.detail : '') + focus;
    if (e.type === 'wheel') {
      return 'do=scroll&' + app + at + '&dx=' + Math.round(e.deltaX) + '&dy=' + Math.round(e.deltaY) + focus;
    }
    var mods = [e.ctrlKey && 'ctrl', e.altKey && 'alt', e.metaKey && 'cmd', e.shiftKey && 'shift']
      .filter(Boolean).join(',');
    if (Array.from(e.key).length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey)
      return 'do=type&' + app + '&text=' + encodeURIComponent(e.key) + focus;
    var name = e.key === 'Delete' ? 'forwarddelete' : e.key.toLowerCase();
    return 'do=key&' + app + '&key=' + encodeURIComponent(name) + (mods ? '&mods=' + mods : '') + focus;
  };

  function setUpDesk() {
    var img = $('macdesk-img');
    if (!img) return;
    function send(e) {
      if (!macDesk.app) return;
      e.preventDefault();
      macDesk.lastInput = macDesk.route(macDesk.queryFor(e, img.getBoundingClientRect()));
      macDesk.lastInput.then(macDesk.show).catch(function () {});
    }
    img.onclick = send;
    img.onwheel = send;
    img.tabIndex = 0;
    img.onkeydown = send;
    macDesk.list().catch(function () {});
  }

  function addMessage(role, text) {
    var div = document.createElement('div');
    div.className = 'msg ' + role;
    div.textContent = text;
    $('log').appendChild(div);
    $('log').scrollTop = $('log').scrollHeight;
    return div;
  }

  function waitForJob(id, bubble) {
    fetch(relay('/chat/job/' + id)).then(function (r) { return r.json(); }).then(function (j) {
      if (j.status === 'done') { bubble.textContent = j.reply || ''; report('reply', { job: id }); }
      else if (j.status === 'failed') { bubble.textContent = j.error || 'failed'; bubble.classList.add('error'); }
      else setTimeout(function () { waitForJob(id, bubble); }, 400);
    }).catch(function (e) { bubble.textContent = String(e); bubble.classList.add('error'); });
  }

  function send() {
    var text = $('say').value.trim();
    if (!text) return;
    $('say').value = '';
    addMessage('user', text);
    var bubble = addMessage('assistant', '…');
    fetch(relay('/chat'), { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ messages: [{ role: 'user', content: text }], want_job: true, via: 'web' })
    }).then(function (r) { return r.json(); }).then(function (j) {
      if (j.job) waitForJob(j.job, bubble);
      else { bubble.textContent = j.error || 'no job'; bubble.classList.add('error'); }
    }).catch(function (e) { bubble.textContent = String(e); bubble.classList.add('error'); });
  }

  function setUpChat() {
    $('newChat').onclick = function () { $('log').textContent = ''; report('newChat'); $('say').focus(); };
    $('send').onclick = send;
    $('say').addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); send(); }
    });
    $('voice').onclick = function () { $('vm').classList.add('on'); report('voice', { on: true }); };
    $('vm-end').onclick = function () { $('vm').classList.remove('on'); report('voice', { on: false }); };
    $('signOut').onclick = function () {
      fetch(relay('/auth/logout'), { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: '{}' }).finally(function () { location.reload(); });
    };
  }

  function setUpGate() {
    $('gate-signin').onclick = function () {
      if (window.veskNative && window.veskNative.signIn) window.veskNative.signIn();
      else location.href = '/chat?app=mac&state=page';
    };
    $('gate-code').onclick = function () {
      if (window.veskNative && window.veskNative.setupCode) window.veskNative.setupCode();
    };
    // Signs in inside the page itself: the service answers with a new session cookie.
    $('gate-here').onclick = function () {
      fetch('/page/session', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: '{}' }).then(function () { location.reload(); });
    };
  }

  // Buttons for the desktop application's bridge, shown only inside the application.
  function setUpNative() {
    var k = window.veskNative;
    var panel = $('native');
    if (!k || !panel) return;
    panel.classList.add('on');
    $('native-info').textContent = 'Inside the app: ' + k.platform + ' ' + k.version;
    function call(name, fn) { try { fn(); note(name); } catch (e) { note(name + ': ' + e); } }
    $('n-notify').onclick = function () {
      call('notify', function () { k.notify('Stand-in', 'A notification from the stand-in page', { session: 's1' }); });
    };
    $('n-badge').onclick = function () { call('badge 3', function () { k.setBadge(3); }); };
    $('n-badge0').onclick = function () { call('badge 0', function () { k.setBadge(0); }); };
    $('n-open').onclick = function () { call('openExternal', function () { k.openExternal('https://example.org/'); }); };
    $('n-dict').onclick = function () { call('dictation', function () { k.startDictation(); }); };
    $('n-notif').onclick = function () { call('notifications', function () { k.requestNotifications(); }); };
    if (k.on) k.on('*', function (ev) { note('event ' + JSON.stringify(ev)); report('native-event', { detail: ev }); });
  }

  function start() {
    if (signedIn) { setUpChat(); setUpDesk(); } else setUpGate();
    setUpNative();
    report('loaded', { signedIn: signedIn, native: !!window.veskNative });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
</script>
</body></html>
)HTML";

static const char* const kHeaderSignedIn =
    R"HTML(<button id="newChat">New chat</button><button id="voice">Voice</button>
  <button id="signOut">Sign out</button>)HTML";

static const char* const kChat = R"HTML(<div id="chat">
  <div id="main">
    <div id="log"></div>
    <div id="composer">
      <textarea id="say" placeholder="Ask Vesk (stand-in)…" autofocus></textarea>
      <button class="primary" id="send">Send</button>
    </div>
  </div>
  <div id="side">
    <div id="native">
      <div id="native-info"></div>
      <button id="n-notify">Notify</button>
      <button id="n-badge">Badge 3</button>
      <button id="n-badge0">Clear badge</button>
      <button id="n-open">Open example.org</button>
      <button id="n-dict">Dictation</button>
      <button id="n-notif">Ask for notifications</button>
    </div>
    <div id="desk"><div id="macdesk"><div id="macdesk-apps"></div><label><input type="checkbox" id="macdesk-front"> Bring apps to the front</label><img id="macdesk-img" alt=""></div></div>
    <div id="events"></div>
  </div>
</div>
<div id="vm"><div>Voice mode (stand-in)</div><button id="vm-end">End voice</button></div>)HTML";

static const char* const kGate = R"HTML(<div id="gate">
  <h2>Sign in to Vesk</h2>
  <p>This local stand-in accepts sessions made through its control API or its sign-in page.</p>
  <button class="primary" id="gate-signin">Sign in</button>
  <button id="gate-code">Use a setup code</button>
  <button id="gate-here">Sign in here (page session)</button>
  <div id="gate-error"></div>
  <div id="native"><div id="native-info"></div>
    <button id="n-notify">Notify</button><button id="n-badge">Badge 3</button>
    <button id="n-badge0">Clear badge</button><button id="n-open">Open example.org</button>
    <button id="n-dict">Dictation</button><button id="n-notif">Ask for notifications</button>
  </div>
  <div id="events"></div>
</div>)HTML";

static void replace(std::string& text, const std::string& key, const std::string& value) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
}

std::string chatPageHtml(bool signedIn) {
    std::string page = kPage;
    replace(page, "{{SIGNED_IN}}", signedIn ? "true" : "false");
    replace(page, "{{HEADER_BUTTONS}}", signedIn ? kHeaderSignedIn : "");
    replace(page, "{{BODY}}", signedIn ? kChat : kGate);
    // The page driver of the tests (PageDriver.cpp).
    replace(page, "</body>", "<script>" + pageDriverScript() + "</script>\n</body>");
    return page;
}

}  // namespace devservice
