// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marrowfen/browser/EngineWire.h"

namespace {

namespace wire = marrowfen::browser::wire;
using marrowfen::FailureKind;
using marrowfen::QueryOutcome;
using marrowfen::browser::CheckStage;

TEST(EngineWire, RequestsArriveAsSent) {
  const wire::CheckRequest sent{u"连衣裙 \"夏\"\n😀",
                                u"店主乙",
                                {10, 20, 525, 328, 1, 30, 1, 1},
                                {{u"乙的店", u"乙 \"旗舰\""}, {u"600000000007"}}};
  const std::string line = wire::encode(sent);
  ASSERT_EQ(line.find('\n'), line.size() - 1);  // one line, whatever the words hold
  const auto got = wire::decodeRequest(line.substr(0, line.size() - 1));
  ASSERT_TRUE(got && std::holds_alternative<wire::CheckRequest>(*got));
  const auto& check = std::get<wire::CheckRequest>(*got);
  EXPECT_EQ(check.itemName, sent.itemName);
  EXPECT_EQ(check.wangwangId, sent.wangwangId);
  EXPECT_EQ(check.near.left, 10);
  EXPECT_EQ(check.near.height, 328);
  EXPECT_EQ(check.near.frameTop, 30);
  EXPECT_EQ(check.near.frameBottom, 1);
  EXPECT_EQ(check.known, sent.known);

  const auto raise = wire::decodeRequest(wire::encode(wire::RaiseRequest{}));
  EXPECT_TRUE(raise && std::holds_alternative<wire::RaiseRequest>(*raise));
}

TEST(EngineWire, MessagesArriveAsSent) {
  for (const CheckStage stage :
       {CheckStage::Searching, CheckStage::Login, CheckStage::Verification}) {
    const auto got = wire::decodeMessage(wire::encode(stage));
    ASSERT_TRUE(got && std::holds_alternative<CheckStage>(*got));
    EXPECT_EQ(std::get<CheckStage>(*got), stage);
  }

  QueryOutcome failed;
  failed.result = QueryOutcome::Result::Failed;
  failed.line = u"淘宝搜索第一页:连衣裙[查询失败]";
  failed.reason = u"验证窗口已关闭";
  failed.failure = FailureKind::Blocked;
  failed.address = "http://s.taobao.com/search?q=%E8%BF%9E";
  failed.finalAddress = "http://s.taobao.com/search?q=%E8%BF%9E&x";
  failed.httpStatus = 200;
  QueryOutcome found;
  found.result = QueryOutcome::Result::Found;
  found.line = u"淘宝搜索第一页:连衣裙[存在]";
  found.position = 7;
  found.organicPosition = 5;
  found.ad = false;
  // The first carried the nick; the history learns from it across the wire.
  found.listings = {{7, 5, false, u"600000000007", u"连衣裙 \"夏\"", u"乙的店", true, false},
                    {9, std::nullopt, true, u"600000000009", u"连衣裙"}};
  for (const QueryOutcome& sent : {failed, found}) {
    const auto got = wire::decodeMessage(wire::encode(sent));
    ASSERT_TRUE(got && std::holds_alternative<QueryOutcome>(*got));
    EXPECT_EQ(std::get<QueryOutcome>(*got), sent);
  }

  const auto unavailable = wire::decodeMessage(wire::encode(wire::Unavailable{"无法加载"}));
  ASSERT_TRUE(unavailable && std::holds_alternative<wire::Unavailable>(*unavailable));
  EXPECT_EQ(std::get<wire::Unavailable>(*unavailable).reason, "无法加载");
}

// Each value of each enum an outcome carries crosses as it was sent: a value
// added to an enum without a name would arrive as another.
TEST(EngineWire, EveryResultAndFailureKindArrivesAsSent) {
  std::vector<QueryOutcome> sent;
  for (const auto result :
       {QueryOutcome::Result::EmptyItemName, QueryOutcome::Result::EmptyWangwang,
        QueryOutcome::Result::Found, QueryOutcome::Result::NotFound, QueryOutcome::Result::Failed})
    sent.emplace_back().result = result;
  for (int value = static_cast<int>(FailureKind::None);
       value <= static_cast<int>(FailureKind::Error); ++value)
    sent.emplace_back().failure = static_cast<FailureKind>(value);
  for (const QueryOutcome& outcome : sent) {
    const std::string line = wire::encode(outcome);
    SCOPED_TRACE(line);
    const auto got = wire::decodeMessage(line);
    ASSERT_TRUE(got && std::holds_alternative<QueryOutcome>(*got));
    EXPECT_EQ(std::get<QueryOutcome>(*got), outcome);
  }
}

// An outcome whose text is not what this version sends is no message: never
// an outcome with a result or failure kind taken by default.
TEST(EngineWire, ALineOfAnythingElseIsNoMessage) {
  QueryOutcome failed;
  failed.failure = FailureKind::Timeout;
  std::string sent = wire::encode(failed);
  sent.pop_back();
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string line = sent;
    const auto at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return line.replace(at, from.size(), to);
  };
  const std::string lines[] = {
      "",
      "not json",
      "[1,2]",
      "{}",
      R"({"stage":"dancing"})",
      R"({"stage":3})",
      R"({"check":{"item":"a"}})",
      // Enums as numbers, as earlier versions sent them.
      R"({"outcome":{"kind":2,"failure":0}})",
      replaced(R"("result":"failed")", R"("result":4)"),
      replaced(R"("failure":"timeout")", R"("failure":3)"),
      // Names that are none of the enum's.
      replaced(R"("result":"failed")", R"("result":"lost")"),
      replaced(R"("failure":"timeout")", R"("failure":"slow")"),
      replaced(R"("failure":"timeout")", R"("failure":"")"),
      replaced(R"("result":"failed",)", ""),
      replaced(R"("listings":[])", R"("listings":[{"ad":true}])"),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(wire::decodeMessage(line));
    EXPECT_FALSE(wire::decodeRequest(line));
  }
  EXPECT_TRUE(wire::decodeMessage(sent)) << "the line they were made from is one";
}

}  // namespace
