/*
 * Makes temporary directories that carry their owner's process id in the name, so a later run can
 * tell which ones were left behind. Each new directory is preceded by a sweep that removes those
 * whose process no longer exists.
 */
#include "temporary_directory.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tools {
namespace {

constexpr std::string_view Prefix = "vesperal-";

// The process id in a name vesperal-<pid>-XXXXXX, or 0 for any other name.
pid_t OwnerOf(const std::string& name) {
  if (!name.starts_with(Prefix)) return 0;
  std::size_t end = name.find('-', Prefix.size());
  // The 7 is the second dash and six characters: in vesperal-123-AbCdEf, end is 12 and the length
  // 19.
  if (end == std::string::npos || end == Prefix.size() || name.size() != end + 7) return 0;
  pid_t pid = 0;
  for (std::size_t i = Prefix.size(); i < end; ++i) {
    // Checking the limit before multiplying keeps pid at or below 1,000,000,009, within 32 bits.
    if (name[i] < '0' || name[i] > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

}  // namespace

void RemoveAbandonedTemporaryDirectories() {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
    pid_t owner = OwnerOf(entry.path().filename().string());
    // Signal 0 only tests for existence. Any error but ESRCH, such as EPERM for another user's
    // process, leaves the directory alone.
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), error);
  }
}

std::filesystem::path MakeTemporaryDirectory() {
  RemoveAbandonedTemporaryDirectories();
  std::string pattern = (std::filesystem::temp_directory_path() /
                         (std::string(Prefix) + std::to_string(::getpid()) + "-XXXXXX"))
                            .string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  return pattern;
}

}  // namespace tools
