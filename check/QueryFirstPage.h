#pragma once

#include <string>
#include <string_view>

#include "check/GetLinks.h"
#include "check/SearchHost.h"

namespace marrowfen {

class FetchSession;

inline constexpr std::u16string_view LineHead = u"淘宝搜索第一页:";
inline constexpr std::u16string_view FoundMark = u"[存在]";
inline constexpr std::u16string_view NotFoundMark = u"[不存在]";
inline constexpr std::u16string_view FailedMark = u"[查询失败]";
inline constexpr std::u16string_view EmptyItemNameNotice = u"宝贝名称不能为空！";
inline constexpr std::u16string_view EmptyWangwangNotice = u"旺旺不能为空！";

struct QueryOptions {
  std::string searchHost{SearchHost};  // tests point this at a local server
  FetchOptions fetch;
  FetchSession* session = nullptr;  // reuse a session (batch mode); null opens one per query
};

struct QueryOutcome {
  enum class Kind { EmptyItemName, EmptyWangwang, Found, NotFound, Failed };
  Kind kind = Kind::Failed;
  std::u16string text;    // the notice text, or the result line
  std::u16string reason;  // why the check failed; empty unless kind == Failed
  bool isNotice() const { return kind == Kind::EmptyItemName || kind == Kind::EmptyWangwang; }
};

// Checks whether `wangwangId` occurs on the first page of search results for
// `itemName`. An empty field yields its notice and makes no request. A check
// that could not be made yields LineHead + item name + FailedMark with a
// reason; so does a search the marketplace answered from another host (such
// as a login page). Never throws.
QueryOutcome QueryFirstPage(std::u16string_view itemName, std::u16string_view wangwangId,
                            const QueryOptions& options = {});

}  // namespace marrowfen
