// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The browser engine's face towards the front ends. The engine itself (Qt
// WebEngine, a large library with processes of its own) lives in a plug-in
// that is loaded on first use, so nothing here names a WebEngine type.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "marrowfen/check/LookEvidence.h"
#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/SellerKey.h"

namespace marrowfen::browser {

inline constexpr std::u16string_view LoginNeededReason =
    u"需要登录：请先运行 marrowfen-check --login";
inline constexpr std::u16string_view LoginClosedReason = u"登录窗口已关闭，未登录";
inline constexpr std::u16string_view VerificationClosedReason = u"验证窗口已关闭";
inline constexpr std::u16string_view NeverSettledReason = u"页面一直没有加载完";
// A login window asked for where there is no display (UTF-8: the loader's errors are).
inline constexpr std::string_view NoDisplayReason =
    "没有图形界面，无法打开浏览器窗口：请在桌面会话中运行 marrowfen-check --login，"
    "或在窗口程序 marrowfen 中点“查询”，它会打开登录窗口";
inline constexpr std::u16string_view LoginWindowTitle = u"淘宝登录 - Quillstead";
inline constexpr std::u16string_view VerificationWindowTitle = u"淘宝验证 - Quillstead";
// The line above the page in the seller's window.
inline constexpr std::u16string_view ClosesByItselfNote =
    u"搜索结果页出现后，本窗口会自动关闭，查询随即继续。";
inline constexpr std::u16string_view DefaultLoginItem = u"连衣裙";

struct EngineOptions {
  // The front end's loaded one; how long its page takes to settle too.
  Marketplace marketplace{shippedMarketplace()};
  // Where no Qt application exists yet, the engine makes one: on Qt's
  // offscreen platform when true, on the desktop otherwise.
  bool offscreen = true;
  // How long a front end keeps an engine that has nothing to do; letting it
  // go ends its helper processes.
  std::chrono::milliseconds idleRelease{60000};
};

// Where a check with the seller stands, for the front end to tell.
enum class CheckStage {
  Searching,     // the search page is loading or settling
  Login,         // the seller's window shows the login page
  Verification,  // the seller's window shows a captcha or security check
};

// Where the front end's window is, in the desktop's logical pixels, with the
// window manager's frame around it: the seller's window opens on its screen.
struct WindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int frameLeft = 0;
  int frameTop = 0;
  int frameRight = 0;
  int frameBottom = 0;
};

// One per process; every call on the thread that made it.
class Engine {
 public:
  virtual ~Engine() = default;

  // Checks like QueryFirstPage, in a browser, and calls `done` from the event
  // loop. On a login or block page the seller is shown the page in a window
  // of its own, on the screen of `near`, to log in or solve the captcha; the
  // check carries on once the page is a results page for the words, and
  // fails with LoginClosedReason or VerificationClosedReason if the seller
  // closes the window. `stage` hears each change of stage. One check at a time.
  virtual void checkWithSeller(std::u16string itemName, SellerKey seller, const WindowPlace& near,
                               std::function<void(CheckStage)> stage,
                               std::function<void(QueryOutcome)> done) = 0;
  // Brings the seller's window to the front, if it is shown.
  virtual void raiseView() = 0;
  // Drops the running check without calling its `done`, closing its window.
  virtual void cancel() = 0;

  // The same without a window, run to its end: a login or block page fails
  // with LoginNeededReason. `evidence`, when not null, receives the document
  // as last read and every listing answer the page received, and which one
  // gave the listings (its way and outcome are the caller's to set).
  virtual QueryOutcome checkHeadless(std::u16string_view itemName, const SellerKey& seller,
                                     LookEvidence* evidence) = 0;

  // The phone's search, headless as checkHeadless: the page a phone asks
  // for, seen as a phone sees it and read as a buyer scrolls it, to the
  // marketplace's `phone.listings`; its line under the phone's line head.
  virtual QueryOutcome checkOnPhone(std::u16string_view itemName, const SellerKey& seller,
                                    LookEvidence* evidence) = 0;

  // Shows the search for `itemName` in a window and waits until it is a
  // results page for those words (true) or the seller closes it (false).
  virtual bool logIn(std::u16string_view itemName) = 0;
};

}  // namespace marrowfen::browser

// The plug-in's exported symbols. Null with `error` set when the engine
// cannot start.
extern "C" marrowfen::browser::Engine* marrowfen_browser_create_engine(
    const marrowfen::browser::EngineOptions& options, std::string* error);
// The version the plug-in was built as: the loader starts only its own.
extern "C" const char* marrowfen_browser_version();
