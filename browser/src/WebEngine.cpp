// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in: Qt WebEngine behind the Engine interface.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "EngineSwitches.h"
#include "LoginLookup.h"
#include "RequestClock.h"
#include "SearchLookup.h"
#include "marrowfen/browser/BrowserEngine.h"
#include "marrowfen/check/PrivateFolder.h"
#include "marrowfen/check/ProxyVariables.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::browser {

namespace {

// The window's data folder (AppDataLocation of "marrowfen"), named outright
// so that marrowfen-check, a program of another name, shares the profile.
QString profileFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/marrowfen/browser");
}

void quietEngineNotices();

// Chromium reads its switches once, when the first profile is made.
void prepareChromium() {
  const bool root = ::geteuid() == 0;
  std::string flags;
  if (const char* own = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = own;
  for (const std::string& flag : engineSwitches(proxyEnvironment(), root)) {
    if (!flags.empty()) flags += ' ';
    flags += flag;
  }
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  if (root) {
    std::fputs("marrowfen: 以 root 身份运行，浏览器引擎的沙箱已关闭\n", stderr);
  }
  // The engine's start-up report and the pages' console are not for the seller.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.*=false"));
  quietEngineNotices();
}

// The engine's own words on what it goes without (a sandbox for root, a GPU),
// in Qt's default category: the notice above says what matters.
QtMessageHandler previousHandler = nullptr;

void dropEngineNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("Sandboxing disabled")) ||
      message.startsWith(QLatin1String("No suitable graphics backend found")))
    return;
  if (previousHandler) previousHandler(type, context, message);
}

void quietEngineNotices() { previousHandler = qInstallMessageHandler(dropEngineNotices); }

// Qt makes each profile at a default place in the application's data folder
// before it can be given its own, and leaves a file there. While the profile
// is made, that default place lies inside the profile folder.
class DefaultDataInside {
 public:
  explicit DefaultDataInside(const QString& folder) {
    if (const char* own = std::getenv("XDG_DATA_HOME")) saved_ = own;
    ::setenv("XDG_DATA_HOME", (folder + QStringLiteral("/qt-default")).toLocal8Bit().constData(),
             1);
  }
  ~DefaultDataInside() {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  DefaultDataInside(const DefaultDataInside&) = delete;
  DefaultDataInside& operator=(const DefaultDataInside&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The profile holds the seller's login: only its owner may look inside, and
// the data folder above it, which the history shares, is made private too.
void makePrivateFolder(const QString& folder) {
  const std::filesystem::path path(folder.toLocal8Bit().constData());
  makePrivateFolders(path);
  ::chmod(path.c_str(), S_IRWXU);
}

class WebEngine final : public Engine {
 public:
  WebEngine(const EngineOptions& options, std::unique_ptr<QApplication> application)
      : application_(std::move(application)), options_(options), folder_(profileFolder()) {
    makePrivateFolder(folder_);
    {
      const DefaultDataInside defaultData(folder_);
      profile_ = new QWebEngineProfile(QStringLiteral("marrowfen"));
      // The marketplace's login lives in session cookies too; the seller logs
      // in once, not at every start. Every setting renews the profile's
      // network side, and one renewed with the default policy would drop
      // the stored session cookies from the file it opens: so the file is
      // named last, when the policy is already the one to keep.
      profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
      profile_->setCachePath(folder_ + QStringLiteral("/cache"));
      profile_->setPersistentStoragePath(folder_);
    }
    profile_->setUrlRequestInterceptor(&requests_);
  }

  ~WebEngine() override {
    cancel();
    // Pages go before their profile, and both before the application.
    delete profile_;
    application_.reset();
  }

  void checkWithSeller(std::u16string itemName, SellerKey seller, const WindowPlace& near,
                       std::function<void(CheckStage)> stage,
                       std::function<void(QueryOutcome)> done) override {
    start<SearchLookup>(context(near, std::move(stage)), SearchLookup::Seller::Watching,
                        std::move(itemName), std::move(seller), std::move(done));
  }

  void raiseView() override {
    if (lookup_) lookup_->raiseView();
  }

  void cancel() override { delete lookup_.data(); }

  QueryOutcome checkHeadless(std::u16string_view itemName, const SellerKey& seller,
                             LookEvidence* evidence) override {
    return runToEnd([&](auto done) {
      start<SearchLookup>(context(), SearchLookup::Seller::Away, std::u16string(itemName),
                          seller, std::move(done), evidence);
    });
  }

  QueryOutcome checkOnPhone(std::u16string_view itemName, const SellerKey& seller,
                            LookEvidence* evidence) override {
    Lookup::Context onPhone = context();
    onPhone.options.marketplace = options_.marketplace.onPhone();
    return runToEnd([&](auto done) {
      start<SearchLookup>(onPhone, SearchLookup::Seller::Away, std::u16string(itemName), seller,
                          std::move(done), evidence, Where::Phone);
    });
  }

  bool logIn(std::u16string_view itemName) override {
    return runToEnd([&](auto done) {
             start<LoginLookup>(context(), std::u16string(itemName), std::move(done));
           }).result == QueryOutcome::Result::Found;
  }

 private:
  Lookup::Context context(const WindowPlace& near = {},
                          std::function<void(CheckStage)> stage = {}) {
    return {profile_, &requests_, options_, near, std::move(stage)};
  }

  template <typename Kind, typename... Arguments>
  void start(Arguments&&... arguments) {
    cancel();
    lookup_ = new Kind(std::forward<Arguments>(arguments)...);
    lookup_->start();
  }

  // Starts a lookup with `begin`, handing it the `done` to call, and waits
  // for its outcome.
  template <typename Begin>
  QueryOutcome runToEnd(Begin begin) {
    QEventLoop loop;
    QueryOutcome outcome;
    begin(std::function<void(QueryOutcome)>([&](QueryOutcome o) {
      outcome = std::move(o);
      loop.quit();
    }));
    loop.exec();
    // Let the finished lookup's page go before the next one, or the engine.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return outcome;
  }

  std::unique_ptr<QApplication> application_;
  EngineOptions options_;
  QString folder_;
  RequestClock requests_;
  QWebEngineProfile* profile_ = nullptr;
  QPointer<Lookup> lookup_;
};

bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

}  // namespace marrowfen::browser

extern "C" __attribute__((visibility("default"))) marrowfen::browser::Engine*
marrowfen_browser_create_engine(const marrowfen::browser::EngineOptions& options,
                                std::string* error) {
  using namespace marrowfen::browser;
  try {
    // Dropping the setting would send the engine around the proxy.
    if (const auto variable = unusableProxyVariable(proxyEnvironment())) {
      if (error) *error = marrowfen::utf16ToUtf8(marrowfen::unusableProxyReason(*variable));
      return nullptr;
    }
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
      if (options.offscreen) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      } else if (!displayAvailable()) {
        // Said to someone at a terminal without a display: what to do instead.
        if (error) *error = std::string(marrowfen::browser::NoDisplayReason);
        return nullptr;
      }
      // WebEngine shares its GL contexts with the application's; the
      // attribute must precede the application.
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
      static char name[] = "marrowfen-check";
      static int argc = 1;
      static char* argv[] = {name, nullptr};
      application = std::make_unique<QApplication>(argc, argv);
      // Closing the login window ends the wait, not the program.
      QApplication::setQuitOnLastWindowClosed(false);
    }
    static const bool prepared = (prepareChromium(), true);
    (void)prepared;
    return new WebEngine(options, std::move(application));
  } catch (const std::exception& e) {
    if (error) *error = std::string("浏览器引擎无法启动（") + e.what() + "）";
  } catch (...) {
    if (error) *error = "浏览器引擎无法启动";
  }
  return nullptr;
}
