#pragma once
// The host game's daily news LOGNOW.TXT, which the church appends entries to.

#include <string>
#include <vector>

namespace church {

// Appends the lines of one entry, each with CR LF; LOGNOW.TXT must exist.
void AppendDailyNews(const std::vector<std::string>& lines);

// The line that follows every entry.
std::string NewsSeparator();

}  // namespace church
