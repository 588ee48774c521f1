// SPDX-License-Identifier: GPL-3.0-or-later
#include "UsageError.h"

#include "Console.h"
#include "ExitStatus.h"

namespace marrowfen::cli {

int reportUsageError(Console& console, const UsageError& error) {
  console.err(u"marrowfen-check: " + error.message, error.raw);
  console.err(u"试试 marrowfen-check --help");
  return ExitOther;
}

}  // namespace marrowfen::cli
