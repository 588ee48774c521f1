// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace marrowfen {

// One HTTP session: a libcurl easy handle and the connections it keeps alive.
// A fetch on its own opens and closes a session; the command line's batch
// mode keeps one across its queries so the connection is reused.
class FetchSession {
 public:
  FetchSession();
  ~FetchSession();
  FetchSession(FetchSession&&) noexcept;
  FetchSession& operator=(FetchSession&&) noexcept;

  // The CURL*, for the fetch code only; made at the first call.
  void* handle() noexcept;
  // A fresh handle for the next fetch in place of this one. After a failed
  // transfer libcurl may refuse options on the old handle (a failed name
  // look-up leaves it so), and the next fetch must behave as the first one would.
  void renew() noexcept;

 private:
  struct Cleanup {
    void operator()(void* curl) const noexcept;
  };
  std::unique_ptr<void, Cleanup> curl_;
};

}  // namespace marrowfen
