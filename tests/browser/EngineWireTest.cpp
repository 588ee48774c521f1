// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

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
       {CheckStage::Pacing, CheckStage::Searching, CheckStage::Login, CheckStage::Verification}) {
    const auto got = wire::decodeMessage(wire::encode(stage));
    ASSERT_TRUE(got && std::holds_alternative<CheckStage>(*got));
    EXPECT_EQ(std::get<CheckStage>(*got), stage);
  }

  QueryOutcome failed;
  failed.kind = QueryOutcome::Kind::Failed;
  failed.line = u"淘宝搜索第一页:连衣裙[查询失败]";
  failed.reason = u"验证窗口已关闭";
  failed.failure = FailureKind::Blocked;
  failed.address = "http://s.taobao.com/search?q=%E8%BF%9E";
  failed.finalAddress = "http://s.taobao.com/search?q=%E8%BF%9E&x";
  failed.httpStatus = 200;
  QueryOutcome found;
  found.kind = QueryOutcome::Kind::Found;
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
    const auto& outcome = std::get<QueryOutcome>(*got);
    EXPECT_EQ(outcome.kind, sent.kind);
    EXPECT_EQ(outcome.line, sent.line);
    EXPECT_EQ(outcome.notice, sent.notice);
    EXPECT_EQ(outcome.reason, sent.reason);
    EXPECT_EQ(outcome.failure, sent.failure);
    EXPECT_EQ(outcome.address, sent.address);
    EXPECT_EQ(outcome.finalAddress, sent.finalAddress);
    EXPECT_EQ(outcome.httpStatus, sent.httpStatus);
    EXPECT_EQ(outcome.position, sent.position);
    EXPECT_EQ(outcome.organicPosition, sent.organicPosition);
    EXPECT_EQ(outcome.ad, sent.ad);
    EXPECT_EQ(outcome.listings, sent.listings);
  }

  const auto unavailable = wire::decodeMessage(wire::encode(wire::Unavailable{"无法加载"}));
  ASSERT_TRUE(unavailable && std::holds_alternative<wire::Unavailable>(*unavailable));
  EXPECT_EQ(std::get<wire::Unavailable>(*unavailable).reason, "无法加载");
}

TEST(EngineWire, ALineOfAnythingElseIsNoMessage) {
  for (const char* line : {"", "not json", "[1,2]", "{}", R"({"stage":"dancing"})",
                           R"({"stage":3})", R"({"outcome":{"kind":99,"failure":0}})",
                           R"({"outcome":{"kind":2}})", R"({"check":{"item":"a"}})"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(wire::decodeMessage(line));
    EXPECT_FALSE(wire::decodeRequest(line));
  }
}

}  // namespace
