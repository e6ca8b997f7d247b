/*
 * Turns DOS names into host paths one component at a time, left to right, each looked up in the
 * directory resolved so far, so a later match depends on the spellings found earlier. Errno values
 * of failed calls are mapped to DOS codes, looking at the disk again where a missing file and a
 * missing directory must be told apart. No state is kept between calls.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "shared/ascii.h"

namespace platform {
namespace {

using shared::SameIgnoringCase;

// lstat does not follow links, so a dangling link still counts as an entry with that spelling.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` spelt like `component` without regard to case: the exact spelling
// when it exists, else the first match in name order, else the component as given.
std::string MatchEntry(const std::string& directory, const std::string& component) {
  std::string prefix = directory.empty() ? std::string() : directory + "/";
  if (component == "." || component == ".." || Exists(prefix + component)) return component;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return component;
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    // readdir gives no fixed order, so the smallest name wins: with DATA and Data on disk, "data"
    // gives DATA whichever is listed first.
    if (SameIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  return best.empty() ? component : best;
}

}  // namespace

std::string HostPathFrom(const std::string& base_directory, std::string_view dos_name) {
  std::string path = base_directory;
  std::string component;
  auto add = [&] {
    // Leading, doubled and trailing separators leave empty components, which are dropped.
    if (component.empty()) return;
    std::string entry = MatchEntry(path, component);
    if (path.empty()) {
      path = entry;
    } else {
      path += (path.ends_with('/') ? "" : "/") + entry;
    }
    component.clear();
  };
  for (char c : dos_name) {
    if (c == '\\' || c == '/') {
      add();
    } else {
      component.push_back(c);
    }
  }
  // The last component has no separator after it to trigger the match.
  add();
  return path.empty() ? "." : path;
}

std::string HostPath(std::string_view dos_name) {
  bool absolute = !dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/');
  return HostPathFrom(absolute ? "/" : "", dos_name);
}

std::string HostDirectory(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::uint16_t DosErrorFor(int errno_value, const std::string& host_path) {
  switch (errno_value) {
    case ENOENT: {
      struct stat info {};
      std::string directory = HostDirectory(host_path);
      // For a missing a/b.dat this gives 2 when a is a directory, else 3.
      bool directory_there = ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      return directory_there ? dos_error::FileNotFound : dos_error::PathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return dos_error::PathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::TooManyOpenFiles;
    default:
      return dos_error::AccessDenied;
  }
}

}  // namespace platform
