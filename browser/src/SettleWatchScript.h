// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace marrowfen::browser {

// Injected into every document of the main frame before its own scripts run,
// in the page's world, since only there can the page's own requests be
// counted. It counts document changes, and requests in flight: XMLHttpRequest,
// fetch, and scripts added with a source (what JSONP and loaders use). It
// keeps its state under a name nothing else uses and changes nothing the
// page sees.
inline constexpr std::u16string_view SettleWatchScript =
    uR"js(
(function () {
  if (window.__marrowfenSettle) return;
  var state = { changes: 0, pending: 0, last: performance.now() };
  Object.defineProperty(window, '__marrowfenSettle', { value: state });
  function touch() { state.last = performance.now(); }
  function begin() { state.pending++; touch(); }
  function end() { state.pending = Math.max(0, state.pending - 1); touch(); }
  var send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function () {
    begin();
    this.addEventListener('loadend', end, { once: true });
    return send.apply(this, arguments);
  };
  if (window.fetch) {
    var fetch = window.fetch;
    window.fetch = function () {
      begin();
      var answer = fetch.apply(this, arguments);
      answer.then(end, end);
      return answer;
    };
  }
  function watch(node) {
    if (node.nodeType !== 1 || node.tagName !== 'SCRIPT' || !node.src) return;
    if (node.type && !/javascript|ecmascript|module/i.test(node.type)) return;
    begin();
    var done = function () {
      node.removeEventListener('load', done);
      node.removeEventListener('error', done);
      end();
    };
    node.addEventListener('load', done);
    node.addEventListener('error', done);
  }
  new MutationObserver(function (records) {
    state.changes++;
    touch();
    for (var i = 0; i < records.length; i++) records[i].addedNodes.forEach(watch);
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
})();
)js";

// What the engine asks every so often: how many changes so far, requests in
// flight, milliseconds since anything happened, whether the document has
// loaded, its mark-up when it changed since `%1` changes (none for the
// engine's own error page), the listing
// watch's answers from the `%2`th on, and the bodies it is still reading.
inline constexpr std::u16string_view SettleProbeScript =
    uR"js(
(function (seen, seenAnswers) {
  var s = window.__marrowfenSettle;
  var l = window.__marrowfenListings;
  var complete = document.readyState === 'complete';
  var answers = l ? l.answers.slice(seenAnswers) : [];
  var reading = l ? l.reading : 0;
  // The engine's own page for a load that failed is no text of the marketplace's.
  if (location.protocol === 'chrome-error:') return [-1, 0, 0, complete, null, [], 0];
  if (!s) return [-1, 0, 0, complete, document.documentElement ? document.documentElement.outerHTML : '', answers, reading];
  return [s.changes, s.pending, performance.now() - s.last, complete,
          s.changes !== seen ? document.documentElement.outerHTML : null, answers, reading];
})(%1, %2)
)js";

}  // namespace marrowfen::browser
