// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/TimeText.h"

#include <cstdio>
#include <ctime>

namespace marrowfen::history {

namespace {

using Milliseconds = std::chrono::milliseconds;

// Floors, so that a time before 1970 still names its own second.
std::pair<std::time_t, int> secondsAndMillis(TimePoint time) {
  const auto millis = std::chrono::floor<Milliseconds>(time.time_since_epoch()).count();
  auto seconds = millis / 1000;
  auto rest = millis % 1000;
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  return {seconds, static_cast<int>(rest)};
}

}  // namespace

// Written digit by digit, with no format to parse: a batch keeps thousands
// of answers a second.
std::string isoUtc(TimePoint time) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(time);
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss clock{millis - day};
  std::string text = "0000-00-00T00:00:00.000Z";
  const auto put = [&text](std::size_t at, std::size_t width, long long value) {
    for (std::size_t i = width; i-- > 0; value /= 10)
      text[at + i] = static_cast<char>('0' + value % 10);
  };
  // A system_clock time lies between the years 1677 and 2262: always four digits.
  put(0, 4, static_cast<int>(date.year()));
  put(5, 2, static_cast<unsigned>(date.month()));
  put(8, 2, static_cast<unsigned>(date.day()));
  put(11, 2, clock.hours().count());
  put(14, 2, clock.minutes().count());
  put(17, 2, clock.seconds().count());
  put(20, 3, clock.subseconds().count());
  return text;
}

std::optional<TimePoint> parseIsoUtc(std::string_view text) {
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[23] != 'Z')
    return std::nullopt;
  int numbers[7];
  const int starts[7] = {0, 5, 8, 11, 14, 17, 20};
  const int widths[7] = {4, 2, 2, 2, 2, 2, 3};
  for (int i = 0; i < 7; ++i) {
    int value = 0;
    for (int j = 0; j < widths[i]; ++j) {
      const char digit = text[static_cast<std::size_t>(starts[i] + j)];
      if (digit < '0' || digit > '9') return std::nullopt;
      value = value * 10 + (digit - '0');
    }
    numbers[i] = value;
  }
  std::tm fields{};
  fields.tm_year = numbers[0] - 1900;
  fields.tm_mon = numbers[1] - 1;
  fields.tm_mday = numbers[2];
  fields.tm_hour = numbers[3];
  fields.tm_min = numbers[4];
  fields.tm_sec = numbers[5];
  const std::time_t seconds = ::timegm(&fields);
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(seconds) +
                                                                   Milliseconds(numbers[6])));
}

std::string localMinute(TimePoint time) {
  const std::time_t seconds = secondsAndMillis(time).first;
  std::tm fields{};
  ::localtime_r(&seconds, &fields);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min);
  return text;
}

}  // namespace marrowfen::history
