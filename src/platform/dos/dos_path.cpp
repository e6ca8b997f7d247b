#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/dos/dos_file.h"

namespace platform {
namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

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
    if (SameIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  return best.empty() ? component : best;
}

}  // namespace

std::string HostPath(std::string_view dos_name) {
  std::vector<std::string> components;
  std::string current;
  for (char c : dos_name) {
    if (c == '\\' || c == '/') {
      components.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  components.push_back(current);

  std::string path;
  bool absolute = !dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/');
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    if (component.empty()) continue;
    std::string directory = path.empty() ? (absolute ? "/" : "") : path;
    std::string entry = MatchEntry(directory, component);
    if (path.empty()) {
      path = absolute ? "/" + entry : entry;
    } else {
      path += "/" + entry;
    }
  }
  if (path.empty()) return absolute ? "/" : ".";
  return path;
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
