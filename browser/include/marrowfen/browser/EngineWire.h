// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window and its engine helper (marrowfen-engine, a process of its
// own) say to each other: one JSON object a line, UTF-8, over the helper's
// standard input and output.
//
//   window → helper   {"check":{"item":…,"id":…,"near":[l,t,w,h,fl,ft,fr,fb]}}
//                     {"raise":true}
//   helper → window   {"stage":"pacing"|"searching"|"login"|"verification"}
//                     {"outcome":{…}}   (a QueryOutcome in its one JSON form, Json.h)
//                     {"unavailable":"why the engine cannot start"}
//
// The end of the helper's input tells it to stop.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "marrowfen/browser/BrowserEngine.h"

namespace marrowfen::browser::wire {

struct CheckRequest {
  std::u16string itemName;
  std::u16string wangwangId;
  WindowPlace near;
  KnownSeller known;  // what the window's history keeps of the nick
};
struct RaiseRequest {};
using Request = std::variant<CheckRequest, RaiseRequest>;

struct Unavailable {
  std::string reason;
};
using Message = std::variant<CheckStage, QueryOutcome, Unavailable>;

// Each ends with its line break.
std::string encode(const Request& request);
std::string encode(const Message& message);

// Nothing for a line that is not one of the above.
std::optional<Request> decodeRequest(std::string_view line);
std::optional<Message> decodeMessage(std::string_view line);

}  // namespace marrowfen::browser::wire
