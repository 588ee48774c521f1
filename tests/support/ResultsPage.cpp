// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ResultsPage.h"

#include <curl/curl.h>

#include <memory>

#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::testing {

namespace {

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string searchedWords(const Request& request) {
  const auto q = request.queryParameter("q");
  if (!q) return {};
  int length = 0;
  const std::unique_ptr<char, decltype(&curl_free)> bytes(
      curl_easy_unescape(nullptr, q->data(), static_cast<int>(q->size()), &length), &curl_free);
  if (!bytes) return {};
  return utf16ToUtf8(decodeText(std::string_view(bytes.get(), static_cast<std::size_t>(length)),
                                Encoding::Gb18030));
}

std::string resultsPageWithoutListings(const Request& request, std::string_view body) {
  const std::string words = htmlEscaped(searchedWords(request));
  return "<html><head><meta charset=\"utf-8\"><title>" + words +
         "_淘宝搜索</title></head><body><input name=\"q\" value=\"" + words + "\">" +
         std::string(body) + "</body></html>";
}

std::string resultsPage(const Request& request, std::string_view listings) {
  return resultsPageWithoutListings(
      request, std::string("<div class=\"item\"><a href=\"//item.taobao.com/item.htm?id=") +
                   ListedItemId + "&amp;ns=1\">" + std::string(listings) + "</a></div>");
}

Response resultsResponse(const Request& request, std::string_view listings) {
  return Response::html(resultsPage(request, listings));
}

}  // namespace marrowfen::testing
