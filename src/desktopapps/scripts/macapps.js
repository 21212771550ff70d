// The page's way to the desktop apps: window.veskNative.macApps, the capability macAppsLocal,
// and the interception of the page's GET fetches of the local route "/macapp", answered by the
// application with the header "x-vesk-local: 1", or passed on to the service unchanged when
// the application declines. Injected at document start into the main frame, after the bridge.
(function () {
  'use strict';
  var k = window.veskNative;
  if (!k || k.macApps) return;
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veskMac;
  if (!h) return;

  function call(m) {
    return h.postMessage(m);
  }

  // A route's answer comes as {status, text} with the body's JSON text, for the fetch's
  // Response to take unparsed; the page's own calls get the body as a record.
  function record(r) {
    return r && typeof r.text === 'string' ? { status: r.status, body: JSON.parse(r.text) } : r;
  }

  var api = {
    local: true,
    enabled: true,
    status: function () { return call({ type: 'status' }); },
    route: function (p) { return call({ type: 'route', path: String(p) }).then(record); },
    list: function () { return call({ type: 'list' }); },
    open: function (a) { return call({ type: 'open', app: String(a || '') }); },
    front: function (a) { return call({ type: 'front', app: String(a || '') }); },
    requestPermissions: function () { return call({ type: 'permissions' }); }
  };
  k.macApps = api;
  var caps = {};
  var old = k.capabilities || {};
  for (var key in old) caps[key] = old[key];
  caps.macAppsLocal = true;
  k.capabilities = caps;

  var f = window.fetch;
  if (!f) return;

  function macPath(u) {
    var p;
    var m = /\/api\/vesk\?path=([^&#]*)/.exec(u);
    if (m) p = decodeURIComponent(m[1]);
    else if (/^\/macapp(\?|$)/.test(u)) p = u;
    return p !== undefined && /^\/macapp(\?|$)/.test(p) ? p : undefined;
  }

  window.fetch = function (input, init) {
    var self = this, args = arguments;
    function own() { return f.apply(self, args); }
    try {
      var u = typeof input === 'string' ? input : (input && input.url) || '';
      var method = String((init && init.method) || (input && input.method) || 'GET').toUpperCase();
      var p = api.enabled === true && method === 'GET' ? macPath(u) : undefined;
      if (p !== undefined) {
        return call({ type: 'route', path: p }).then(function (r) {
          if (!r || r.fallback === true) return own();
          var text = typeof r.text === 'string' ? r.text : JSON.stringify(r.body);
          return new Response(text, {
            status: r.status || 200,
            headers: { 'content-type': 'application/json', 'x-vesk-local': '1' }
          });
        }, function () { return own(); });
      }
    } catch (e) {}
    return own();
  };
})();
