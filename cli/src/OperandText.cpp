// SPDX-License-Identifier: GPL-3.0-or-later
#include "OperandText.h"

#include "AsciiText.h"
#include "Console.h"

namespace marrowfen::cli {

std::variant<std::u16string, UsageError> operandText(Console& console, std::string_view bytes,
                                                     std::u16string_view label) {
  if (auto text = console.decode(bytes)) return std::move(*text);
  return UsageError{std::u16string(label) + u"含有不能按 " + ascii(console.charset()) +
                    u" 解码的字节"};
}

}  // namespace marrowfen::cli
