// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnswerPrinter.h"

#include <nlohmann/json.hpp>

#include "AsciiText.h"
#include "Console.h"
#include "OutcomeJson.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/Json.h"

namespace marrowfen::cli {

void AnswerPrinter::answered(const Answer& answer) {
  if (json_) {
    console_.outBytes(jsonLine(outcomeJson(answer, lineNumber_)));
    return;
  }
  console_.out(answer.line);
  if (answer.reason.empty()) return;
  console_.err(where() + answer.reason);
  if (!answer.address.empty()) console_.err(where() + u"搜索地址: ", answer.address);
}

void AnswerPrinter::notice(const Answer& answer) {
  if (json_) {
    console_.outBytes(jsonLine(outcomeJson(answer, lineNumber_)));
  } else {
    console_.err(where() + answer.notice);
  }
}

std::u16string AnswerPrinter::where() const {
  return lineNumber_ ? u"第 " + ascii(std::to_string(*lineNumber_)) + u" 行: " : u"";
}

}  // namespace marrowfen::cli
