// The native bridge: window.veskNative for the chat page. Injected at document start into the
// main frame only. The four upper-case names are replaced by the application when it builds
// the script (platform, version, capabilities object, class name of the document element).
(function () {
  'use strict';
  if (window.veskNative) return;

  function post(m) {
    try {
      window.webkit.messageHandlers.vesk.postMessage(m);
    } catch (e) {}
  }

  var subscribers = {};
  function guarded(fn, ev) {
    try {
      fn(ev);
    } catch (e) {}
  }

  var k = {
    platform: __VESK_PLATFORM__,
    version: __VESK_VERSION__,
    capabilities: __VESK_CAPABILITIES__,
    startDictation: function (o) {
      if (o === undefined || o === null) o = {};
      post({ type: 'dictation.start', lang: o.lang ? o.lang : navigator.language,
             onDevice: o.onDevice !== false });
    },
    stopDictation: function () { post({ type: 'dictation.stop' }); },
    cancelDictation: function () { post({ type: 'dictation.cancel' }); },
    signIn: function () { post({ type: 'signIn' }); },
    setupCode: function () { post({ type: 'setupCode' }); },
    signOut: function () { post({ type: 'signOut' }); },
    haptic: function (s) { post({ type: 'haptic', style: s ? s : 'light' }); },
    requestNotifications: function () { post({ type: 'notifications.request' }); },
    voiceActive: function (on) { post({ type: 'voice.active', on: !!on }); },
    openExternal: function (u) { post({ type: 'openExternal', url: String(u) }); },
    on: function (t, fn) {
      (subscribers[t] = subscribers[t] || []).push(fn);
      return function () {
        var list = subscribers[t];
        if (!list) return;
        for (var i = list.length - 1; i >= 0; i--) if (list[i] === fn) list.splice(i, 1);
      };
    },
    _emit: function (ev) {
      var own = (subscribers[ev.type] || []).slice();
      var all = (subscribers['*'] || []).slice();
      for (var i = 0; i < own.length; i++) guarded(own[i], ev);
      for (var j = 0; j < all.length; j++) guarded(all[j], ev);
      if (ev.type === 'dictation' && typeof k.ondictation === 'function') guarded(k.ondictation, ev);
      try {
        window.dispatchEvent(new CustomEvent('vesknative', { detail: ev }));
      } catch (e) {}
    }
  };

  window.veskNative = k;
  try {
    document.documentElement.classList.add(__VESK_CLASS_NAME__);
  } catch (e) {}

  // The page's own sign-out revokes the session on the server; this tells the application to
  // forget its token as well.
  if (window.fetch) {
    var previous = window.fetch;
    window.fetch = function (input) {
      try {
        var url = typeof input === 'string' ? input : (input && input.url) || '';
        if (/auth%2Flogout|\/auth\/logout/.test(url)) post({ type: 'loggedOut' });
      } catch (e) {}
      return previous.apply(this, arguments);
    };
  }
})();
