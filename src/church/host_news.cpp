#include "church/host_news.h"

#include "platform/dos/file_append.h"
#include "platform/dos/runtime.h"

namespace church {

void AppendDailyNews(const std::vector<std::string>& lines) {
  // The host game owns the news file: a missing one is a run-time error, never created here.
  // The entry goes in whole or not at all.
  std::string entry;
  for (const std::string& line : lines) entry += line + "\r\n";
  std::uint16_t code = platform::TryAppendWhole("LOGNOW.TXT", entry);
  if (code != 0) platform::RunError(code);
}

std::string NewsSeparator() {
  return "`." + std::string(32, ' ') + "`2-`0=`2-`0=`2-`0=`2-";
}

}  // namespace church
