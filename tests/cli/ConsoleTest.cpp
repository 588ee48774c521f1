// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <system_error>

#include "Console.h"

namespace marrowfen::cli {
namespace {

// A pipe whose read end the test drains; small writes fit in its buffer.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    closeReader();
    ::close(fds_[1]);
  }
  int writer() const { return fds_[1]; }
  void closeReader() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  std::string drain() {
    std::string bytes;
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    char buffer[256];
    for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(Console, WritesLinesInTheCharsetAndBytesAsTheyAre) {
  Pipe out, err;
  Console console("GB18030", false, out.writer(), err.writer());
  EXPECT_FALSE(console.out(u"连衣裙"));
  EXPECT_FALSE(console.outBytes("{\"item\":\"连衣裙\"}"));
  console.err(u"第 1 行: ", "raw\xff");
  EXPECT_EQ(out.drain(), "\xC1\xAC\xD2\xC2\xC8\xB9\n{\"item\":\"连衣裙\"}\n");
  EXPECT_EQ(err.drain(), "\xB5\xDA 1 \xD0\xD0: raw\xff\n");
  EXPECT_FALSE(console.failed());
}

// The first failed write is kept: nothing more is written on either stream
// until the caller reports it, once.
TEST(Console, AFailedWriteIsKeptAndStopsTheOutput) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Pipe err;
  Console console("UTF-8", false, full, err.writer());
  EXPECT_EQ(console.out(u"淘宝搜索第一页:a[存在]"), std::errc::no_space_on_device);
  EXPECT_TRUE(console.failed());
  EXPECT_EQ(console.outBytes("{}"), std::errc::no_space_on_device);
  console.err(u"a reason that belongs to the lost line");
  EXPECT_EQ(err.drain(), "");
  console.reportOutputError();
  EXPECT_EQ(err.drain(), "marrowfen-check: 无法写入标准输出：磁盘已满\n");
  ::close(full);
}

// The system errors a seller meets are told in Chinese; the system's own
// words, in the locale's language or in English, stay out of it unless kept
// for scripts. Any other error has no Chinese here and keeps the system's words.
TEST(Console, CommonSystemErrorsAreToldInChinese) {
  struct Case {
    std::errc error;
    std::string chinese;  // empty: the system's words alone
  };
  const Case cases[] = {
      {std::errc::no_such_file_or_directory, "文件或目录不存在"},
      {std::errc::permission_denied, "没有权限"},
      {std::errc::operation_not_permitted, "没有权限"},
      {std::errc::is_a_directory, "是目录，不是文件"},
      {std::errc::no_space_on_device, "磁盘已满"},
      {std::errc::io_error, ""},
  };
  for (const Case& c : cases) {
    const std::error_code error = std::make_error_code(c.error);
    SCOPED_TRACE(error.message());
    for (const bool keep : {false, true}) {
      Pipe out, err;
      Console console("UTF-8", false, out.writer(), err.writer());
      console.keepSystemWords(keep);
      console.err(u"无法打开文件 ", "/x.tsv: ", error);
      std::string expected = "无法打开文件 /x.tsv: ";
      if (c.chinese.empty()) {
        expected += error.message();
      } else {
        expected += c.chinese;
        if (keep) expected += "（" + error.message() + "）";
      }
      EXPECT_EQ(err.drain(), expected + "\n");
    }
  }
}

// With SIGPIPE set aside by the caller, a reader that went away is a failed
// write like any other.
TEST(Console, AGoneReaderIsAFailedWriteWhereSigpipeIsIgnored) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  Pipe out, err;
  out.closeReader();
  Console console("UTF-8", false, out.writer(), err.writer());
  EXPECT_EQ(console.out(u"a"), std::errc::broken_pipe);
  EXPECT_TRUE(console.failed());
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace marrowfen::cli
