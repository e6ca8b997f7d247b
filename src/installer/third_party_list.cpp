#include "installer/third_party_list.h"

#include <functional>
#include <limits>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace.h"

namespace installer {
namespace {

// Lines are copied whole, however long: another module's entry must come out as it went in.
constexpr std::size_t WholeLine = std::numeric_limits<std::size_t>::max();

// Rewrites the list, passing each line through `keep` and then appending `added`.
void RewriteList(const std::function<bool(const std::string&)>& keep,
                 std::initializer_list<std::string_view> added) {
  // A missing list stops the program here, before the lock file is made in a directory that
  // may not be the host's at all.
  platform::TextFile probe(ThirdPartyName);
  probe.Reset();
  probe.Close();
  platform::ReplaceThroughCopy(ThirdPartyName, ThirdPartyTemporaryName, [&](int copy_descriptor) {
    platform::TextFile list(ThirdPartyName);
    platform::TextFile copy(ThirdPartyTemporaryName);
    list.Reset();
    copy.AttachNew(copy_descriptor);
    while (!list.Eof()) {
      std::string line = list.ReadLine(WholeLine);
      if (keep(line)) copy.WriteLine(line);
    }
    for (std::string_view line : added) copy.WriteLine(line);
    list.Close();
    copy.Close();
  });
}

}  // namespace

void AddDoorEntry() {
  RewriteList([](const std::string&) { return true; }, {EntryCommandLine, EntryTitle});
}

void RemoveDoorEntry() {
  RewriteList(
      [](const std::string& line) { return line != EntryCommandLine && line != EntryTitle; }, {});
}

}  // namespace installer
