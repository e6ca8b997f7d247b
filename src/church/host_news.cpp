#include "church/host_news.h"

namespace church {

// Placeholders until the services exist.
void AppendDailyNews(const std::vector<std::string>&) {}
std::string NewsSeparator() { return {}; }

}  // namespace church
