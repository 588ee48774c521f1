// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Forward.h"

namespace marrowfen::cli {

// --login [ITEM_NAME]: the visible browser window on a search, kept open
// until the results show (ExitFound) or the seller closes it (ExitOther).
// At most one operand (chooseCommand saw to it).
int runLogin(Console& console, const Options& options, BrowserMode& browser);

}  // namespace marrowfen::cli
