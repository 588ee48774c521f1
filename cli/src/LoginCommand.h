// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen {
class BrowserMode;
}

namespace marrowfen::cli {

class Console;
struct Options;

// --login [ITEM_NAME]: the visible browser window on a search, kept open
// until the results show (ExitFound) or the seller closes it (ExitOther).
int runLogin(Console& console, const Options& options, BrowserMode& browser);

}  // namespace marrowfen::cli
