// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every engine test's child process gets: the fixture as its only way
// out (as http_proxy and https_proxy, the far end of its https tunnels too),
// and a HOME of its own so that no login or pace leaks between tests or into
// the user's. That HOME's NSS database, where Chromium on Linux reads whom to
// trust, trusts the test authority: nothing else does.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "marrowfen/check/MarketplaceFile.h"
#include "support/ChildProcess.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"
#include "support/ToolProcess.h"

namespace marrowfen::testing {

// How marrowfen-check is run in that environment.
struct CheckRun {
  std::string input;
  // Generous: two cores shared with other builds, and an engine to start.
  std::chrono::seconds deadline;
  bool display;  // whether it may show windows on this process's display
  std::function<void()> meanwhile;
};

class BrowserTestEnvironment {
 public:
  explicit BrowserTestEnvironment(FixtureServer& server) : server_(server) {
    char pattern[] = "/tmp/marrowfen-browser-XXXXXX";
    home_ = ::mkdtemp(pattern);
    serveOverTls(server);
    trusted_ = trustTestAuthority(home_);
  }
  ~BrowserTestEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  BrowserTestEnvironment(const BrowserTestEnvironment&) = delete;
  BrowserTestEnvironment& operator=(const BrowserTestEnvironment&) = delete;

  const std::filesystem::path& home() const { return home_; }
  // Whether the HOME's NSS database trusts the test authority.
  bool trusted() const { return trusted_; }

  // Makes `home`'s NSS database, trusting the test authority to issue
  // server certificates; false when certutil is missing or fails.
  static bool trustTestAuthority(const std::filesystem::path& home) {
    const std::filesystem::path database = home / ".pki" / "nssdb";
    std::error_code ignored;
    std::filesystem::create_directories(database, ignored);
    const std::string where = "sql:" + database.string();
    const std::vector<std::string> environment{"HOME=" + home.string()};
    std::filesystem::path program;
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path ? path : ""; program.empty() && !rest.empty();) {
      const auto colon = rest.find(':');
      const std::filesystem::path candidate =
          std::filesystem::path(rest.substr(0, colon)) / "certutil";
      if (::access(candidate.c_str(), X_OK) == 0) program = candidate;
      rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    if (program.empty()) return false;
    const auto certutil = [&](std::vector<std::string> args) {
      args.insert(args.begin(), program.string());
      return ChildProcess{args, environment, "", std::chrono::seconds(60), {}}.run().status == 0;
    };
    return certutil({"-N", "-d", where, "--empty-password"}) &&
           certutil({"-A", "-d", where, "-t", "C,,", "-n", "Marrowfen test authority", "-i",
                     testAuthorityFile()});
  }

  // Writes the seller's marketplace override into this HOME: the shipped
  // data, but a page not settled after `cap` fails.
  void giveUpOnPagesAfter(std::chrono::milliseconds cap) const {
    Marketplace marketplace = shippedMarketplace();
    marketplace.pageSettling.cap = cap;
    const std::filesystem::path folder = home_ / "config" / "marrowfen";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "marketplace.json") << marketplaceJson(marketplace);
  }

  // marrowfen-check run to its end in this environment.
  ChildResult runCheck(std::vector<std::string> args, CheckRun how) const {
    args.insert(args.begin(), toolPath());
    return ChildProcess{std::move(args), variables(how.display), std::move(how.input), how.deadline,
                        std::move(how.meanwhile)}
        .run();
  }
  // The same headless, `input` on its standard input.
  ChildResult runCheck(std::vector<std::string> args, std::string input = "") const {
    return runCheck(std::move(args),
                    CheckRun{std::move(input), std::chrono::seconds(120), false, {}});
  }

  // The whole environment of a child; `display` passes this process's on.
  std::vector<std::string> variables(bool display = false) const {
    std::vector<std::string> env{
        "LANG=C.UTF-8",
        "HOME=" + home_.string(),
        "XDG_DATA_HOME=" + (home_ / "data").string(),
        "XDG_CACHE_HOME=" + (home_ / "cache").string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "XDG_RUNTIME_DIR=" + home_.string(),
        "http_proxy=" + server_.address(""),
        "https_proxy=" + server_.address(""),
        "no_proxy=",
    };
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    if (display) {
      for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
      }
    }
    return env;
  }

 private:
  FixtureServer& server_;
  std::filesystem::path home_;
  bool trusted_ = false;
};

}  // namespace marrowfen::testing
