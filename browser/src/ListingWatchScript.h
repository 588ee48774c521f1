// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace marrowfen::browser {

// Injected beside the settle watch, into the page's own world before its
// scripts run, and given the listing interface's names as `%1` (a JSON
// object: `api`, the interface's name; `data` and `items`, where an answer
// holds its listings). It keeps in order every answer of that interface the
// page receives, and any other answer that holds listings (`data.items`),
// each as [the address it was asked at, the answer as JSON text, the text
// as received]: the address says which search, if any, the answer is for.
// The text as received is null where the page was handed an object instead
// (a JSONP callback's argument, an XMLHttpRequest answered as JSON).
//
// - JSONP: a script element whose address carries `callback=NAME` has the
//   page's function NAME wrapped, whether the page defines it before or after
//   it sets the address; the wrapper keeps the answer, with the address last
//   set for NAME, before the page sees it;
// - fetch and XMLHttpRequest bodies. While a fetch's body is still being read
//   for this, `reading` counts it, so that nothing the page draws from it
//   is judged before its listings are.
//
// It changes nothing the page sees: the page's functions are called with
// what they would have been called with.
inline constexpr std::u16string_view ListingWatchScript =
    uR"js(
(function (names) {
  if (window.__marrowfenListings) return;
  var api = names.api;
  var state = { answers: [], reading: 0 };
  Object.defineProperty(window, '__marrowfenListings', { value: state });
  var lowerApi = api.toLowerCase();
  function namesApi(address) {
    return String(address || '').toLowerCase().indexOf(lowerApi) >= 0;
  }
  function holdsListings(value) {
    return !!(value && typeof value === 'object' && value[names.data] &&
              value[names.data][names.items]);
  }
  function keep(value, fromApi, address) {
    try {
      var received = null;
      if (typeof value === 'string') {
        received = value;
        var body = value.replace(/^[\s;]*[\w$.]+\s*\(/, '').replace(/\)[\s;]*$/, '');
        if (!fromApi && body.indexOf(names.items) < 0) return;
        value = JSON.parse(body);
      }
      if (fromApi || holdsListings(value))
        state.answers.push([String(address || ''), JSON.stringify(value), received]);
    } catch (e) {}
  }

  // JSONP.
  var ours = new WeakSet();
  var asked = Object.create(null);  // callback name → the address that named it
  function wrap(name, fromApi) {
    var own = Object.getOwnPropertyDescriptor(window, name);
    if (own && (ours.has(own.get) || !own.configurable)) return;
    function wrapped(f) {
      if (typeof f !== 'function') return f;
      return function (answer) {
        keep(answer, fromApi, asked[name]);
        return f.apply(this, arguments);
      };
    }
    var current = wrapped(window[name]);
    var get = function () { return current; };
    ours.add(get);
    Object.defineProperty(window, name, {
      configurable: true, enumerable: true, get: get,
      set: function (f) { current = wrapped(f); }
    });
  }
  function addressed(address) {
    var found = /[?&]callback=([A-Za-z_$][\w$]*)/.exec(String(address || ''));
    if (!found) return;
    asked[found[1]] = String(address);
    wrap(found[1], namesApi(address));
  }
  var source = Object.getOwnPropertyDescriptor(HTMLScriptElement.prototype, 'src');
  Object.defineProperty(HTMLScriptElement.prototype, 'src', {
    configurable: true, enumerable: source.enumerable, get: source.get,
    set: function (value) { addressed(value); return source.set.call(this, value); }
  });
  var setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    if (this.tagName === 'SCRIPT' && String(name).toLowerCase() === 'src') addressed(value);
    return setAttribute.apply(this, arguments);
  };
  new MutationObserver(function (records) {
    records.forEach(function (record) {
      record.addedNodes.forEach(function (node) {
        if (node.tagName === 'SCRIPT' && node.src) addressed(node.src);
      });
    });
  }).observe(document, { subtree: true, childList: true });

  // fetch and XMLHttpRequest.
  if (window.fetch) {
    var fetch = window.fetch;
    window.fetch = function () {
      var answer = fetch.apply(this, arguments);
      state.reading++;
      answer.then(function (response) {
        var type = response.headers.get('Content-Type') || '';
        if (!namesApi(response.url) && !/json|javascript|text\/plain/i.test(type)) return;
        return response.clone().text().then(function (text) {
          keep(text, namesApi(response.url), response.url);
        });
      }).then(function () { state.reading = Math.max(0, state.reading - 1); },
              function () { state.reading = Math.max(0, state.reading - 1); });
      return answer;
    };
  }
  var open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, address) {
    this.__marrowfenAddress = address;
    return open.apply(this, arguments);
  };
  var send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function () {
    var request = this;
    request.addEventListener('load', function () {
      var address = request.responseURL || request.__marrowfenAddress;
      var fromApi = namesApi(address);
      if (request.responseType === '' || request.responseType === 'text') {
        keep(request.responseText, fromApi, address);
      } else if (request.responseType === 'json') {
        keep(request.response, fromApi, address);
      }
    });
    return send.apply(this, arguments);
  };
})(%1);
)js";

}  // namespace marrowfen::browser
