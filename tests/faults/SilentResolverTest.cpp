// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check with a name server that never answers: the look-up must end
// with the connect time-out, not when the resolver gives up by itself (here
// after minutes). The tool runs in a network and mount namespace of its own,
// where /etc/resolv.conf names 127.0.0.1 and a socket there takes the
// questions and answers none.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto ConnectTimeout = 15s;  // the tool's own, which covers the look-up

// Why the namespace could not be made, by the child's exit status.
enum SetupFailure {
  NoNamespace = 90,
  NoPrivateMounts,
  NoResolvConf,
  NoLoopback,
  NoSilentServer,
  NoTool,
};

bool writeTo(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// As root: new network and mount namespaces. Otherwise a user namespace in
// which this user is root makes them possible.
bool enterNamespaces() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0) return true;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
  writeTo("/proc/self/setgroups", "deny");
  return writeTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         writeTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

bool loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

TEST(SilentResolver, LookUpEndsWithTheConnectTimeOut) {
  const fs::path dir =
      fs::temp_directory_path() / ("marrowfen-resolver-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path resolvConf = dir / "resolv.conf", out = dir / "stdout", err = dir / "stderr";
  // Left to itself the resolver would wait 30 s a try, five tries.
  std::ofstream(resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";

  std::vector<std::string> argStrings{marrowfen::testing::toolPath(), "连衣裙", "shop-a"};
  const std::vector<char*> argv = marrowfen::testing::execArray(argStrings);
  // No proxy: the name is looked up. A home of its own: the failed answer
  // it keeps must not land in the tester's history.
  const fs::path home = dir / "home";
  fs::create_directories(home);
  std::vector<std::string> envStrings{"LANG=C.UTF-8",
                                      "HOME=" + home.string(),
                                      "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                      "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                      "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                      "XDG_STATE_HOME=" + (home / ".local/state").string()};
  marrowfen::testing::addSanitizerOptions(envStrings);
  const std::vector<char*> envp = marrowfen::testing::execArray(envStrings);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!enterNamespaces()) ::_exit(NoNamespace);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(NoPrivateMounts);
    if (::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
      ::_exit(NoResolvConf);
    if (!loopbackUp()) ::_exit(NoLoopback);
    // Bound and never read: questions arrive, no answer leaves.
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      ::_exit(NoSilentServer);
    const pid_t tool = ::fork();
    if (tool == 0) {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFd < 0 || errFd < 0) ::_exit(NoTool);
      ::dup2(outFd, 1);
      ::dup2(errFd, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(NoTool);
    }
    int status = 0;
    if (tool < 0 || ::waitpid(tool, &status, 0) != tool || !WIFEXITED(status)) ::_exit(NoTool);
    ::_exit(WEXITSTATUS(status));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status));
  const int exitStatus = WEXITSTATUS(status);
  ASSERT_NE(exitStatus, NoNamespace) << "cannot make network and mount namespaces: "
                                        "run as root or allow unprivileged user namespaces";
  ASSERT_NE(exitStatus, NoPrivateMounts);
  ASSERT_NE(exitStatus, NoResolvConf) << "cannot bind-mount over /etc/resolv.conf";
  ASSERT_NE(exitStatus, NoLoopback);
  ASSERT_NE(exitStatus, NoSilentServer);
  ASSERT_NE(exitStatus, NoTool);

  EXPECT_EQ(exitStatus, 2);
  EXPECT_EQ(marrowfen::testing::readWholeFile(out), "淘宝搜索第一页:连衣裙[查询失败]\n");
  EXPECT_NE(marrowfen::testing::readWholeFile(err).find("连接超时"), std::string::npos)
      << marrowfen::testing::readWholeFile(err);
  // It waited for the resolver, which stayed silent, and no longer than the
  // connect time-out allows.
  EXPECT_GE(elapsed, ConnectTimeout - 1s);
  EXPECT_LT(elapsed, ConnectTimeout + 4s);
  fs::remove_all(dir);
}

}  // namespace
