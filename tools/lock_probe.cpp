#include "lock_probe.h"

#include <sys/stat.h>

#include <string>

#include "sample_lord.h"

namespace tools {

bool LockRequestWaitsOn(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  // A line of the table: "2: -> OFDLCK ADVISORY WRITE -1 08:01:1234 0 EOF", the arrow marking a
  // blocked request and the third field from the end the device and inode.
  std::string suffix = ":" + std::to_string(info.st_ino) + " ";
  std::string locks = ReadFileBytes("/proc/locks");
  std::size_t at = 0;
  for (std::size_t end; (end = locks.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = locks.substr(at, end - at);
    if (line.find("->") != std::string::npos && line.find(suffix) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tools
