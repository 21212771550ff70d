// The page integration: notifications and badge through the bridge, the style that hides the
// page's own window buttons on a maximised in-page window, and the voice overlay watch with
// its title stash (which keeps native tool tips off the full-screen voice call).
(function () {
  'use strict';
  var k = window.veskNative;
  if (!k || k.notify) return;

  function post(m) {
    try {
      window.webkit.messageHandlers.vesk.postMessage(m);
    } catch (e) {}
  }

  k.notify = function (title, body, o) {
    if (o === undefined || o === null) o = {};
    post({ type: 'notify', title: title ? String(title) : 'Vesk AI', body: body ? String(body) : '',
           session: o.session ? String(o.session) : '' });
  };
  k.setBadge = function (n) {
    var count = Number(n);
    post({ type: 'badge', count: count ? count : 0 });
  };

  function addStyle() {
    if (document.getElementById('vesk-mac-style')) return true;
    var parent = document.head || document.documentElement;
    if (!parent) return false;
    var style = document.createElement('style');
    style.id = 'vesk-mac-style';
    style.textContent = '.win.max .tl{display:none!important}';
    parent.appendChild(style);
    return true;
  }
  if (!addStyle()) document.addEventListener('DOMContentLoaded', addStyle, { once: true });

  // Title stash: while the voice overlay is open, every title attribute waits in
  // data-vesk-title.
  var stashObserver = null;
  function stashTitles() {
    var all = document.querySelectorAll('[title]');
    for (var i = 0; i < all.length; i++) {
      all[i].setAttribute('data-vesk-title', all[i].getAttribute('title'));
      all[i].removeAttribute('title');
    }
  }
  function stash(on) {
    if (on) {
      var active = document.activeElement;
      if (active && active !== document.body && active.blur) active.blur();
      stashTitles();
      if (!stashObserver && document.documentElement) {
        stashObserver = new MutationObserver(stashTitles);
        stashObserver.observe(document.documentElement, { subtree: true, childList: true,
                                                          attributes: true,
                                                          attributeFilter: ['title'] });
      }
    } else {
      if (stashObserver) {
        stashObserver.disconnect();
        stashObserver = null;
      }
      var kept = document.querySelectorAll('[data-vesk-title]');
      for (var i = 0; i < kept.length; i++) {
        if (!kept[i].hasAttribute('title'))
          kept[i].setAttribute('title', kept[i].getAttribute('data-vesk-title'));
        kept[i].removeAttribute('data-vesk-title');
      }
    }
  }

  // Voice overlay watch: #vm is open while it has the class "on".
  var seen = false, last = false;
  function check() {
    var vm = document.getElementById('vm');
    var on = !!(vm && vm.classList.contains('on'));
    if (seen && on === last) return;
    seen = true;
    last = on;
    stash(on);
    post({ type: 'voice.mode', on: on });
  }
  function watch() {
    var vm = document.getElementById('vm');
    if (!vm) return false;
    new MutationObserver(check).observe(vm, { attributes: true, attributeFilter: ['class'] });
    check();
    return true;
  }
  function start() {
    if (watch()) return;
    var waiting = new MutationObserver(function () {
      if (watch()) waiting.disconnect();
    });
    waiting.observe(document, { childList: true, subtree: true });
  }
  if (document.readyState !== 'loading') start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
})();
