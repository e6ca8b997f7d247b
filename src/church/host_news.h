#pragma once
// The host game's daily news LOGNOW.TXT, which the church appends entries to. Entries carry the
// host game's backtick colour codes as they stand.

#include <string>
#include <vector>

namespace church {

// Appends the lines of one entry, each with CR LF; LOGNOW.TXT must exist.
void AppendDailyNews(const std::vector<std::string>& lines);

// The line that follows every entry: 55 characters.
std::string NewsSeparator();

}  // namespace church
