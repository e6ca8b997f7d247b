#include "church/host_news.h"

#include "platform/dos/dos_file.h"

namespace church {

void AppendDailyNews(const std::vector<std::string>& lines) {
  // The host game owns the news file: a missing one is a run-time error, never created here.
  platform::TextFile news("LOGNOW.TXT");
  news.Append();
  for (const std::string& line : lines) news.WriteLine(line);
  news.Close();
}

std::string NewsSeparator() {
  return "`." + std::string(32, ' ') + "`2-`0=`2-`0=`2-`0=`2-";
}

}  // namespace church
