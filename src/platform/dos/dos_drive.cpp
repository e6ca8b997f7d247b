/*
 * Keeps a table of drive roots and turns DOS directory changes into chdir calls. The current drive
 * is not stored: CurrentDrive works it out from the process's working directory, so a chdir made
 * elsewhere counts as well. TryChangeDirectory picks a starting directory, has HostPathFrom build
 * the host path, and after the move records the place for the drive it lies on.
 */
#include "platform/dos/dos_drive.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "shared/ascii.h"

namespace platform {
namespace {

inline constexpr std::uint16_t InvalidDrive = 15;

struct Drive {
  std::string Root;              // as mapped; empty: no such drive
  std::string CurrentDirectory;  // host path last entered on this drive; empty: its root
};
std::array<Drive, 26> drives;

std::optional<std::size_t> DriveIndex(char letter) {
  char upper = shared::UpperAscii(letter);
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  return static_cast<std::size_t>(upper - 'A');
}

// Resolves symbolic links, as getcwd's result has none and the two are compared as text. A root
// that is empty or does not exist gives an empty string, which Holds rejects.
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string WorkingDirectory() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

bool Holds(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  if (root == "/") return true;
  // The slash test keeps "/srv/bbs" from holding "/srv/bbs2", whose character at index 8 is '2'.
  // The root "/" is handled above because no second slash follows it.
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

}  // namespace

void MapDrive(char letter, std::string host_root) {
  // Mapping a drive again also forgets the directory remembered for it; other characters than
  // letters are ignored.
  if (std::optional<std::size_t> index = DriveIndex(letter))
    drives[*index] = Drive{std::move(host_root), {}};
}

void ClearDrives() {
  drives = {};
}

std::optional<std::string> DriveRoot(char letter) {
  std::optional<std::size_t> index = DriveIndex(letter);
  if (!index || drives[*index].Root.empty()) return std::nullopt;
  return drives[*index].Root;
}

std::optional<char> CurrentDrive() {
  std::string here = WorkingDirectory();
  std::optional<char> current;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    std::string root = Canonical(drives[i].Root);
    // With C: at "/" and D: at "/srv/bbs", the directory "/srv/bbs/lord" is on D:, since 8
    // characters beat 1. Equal roots go to the earlier letter.
    if (Holds(root, here) && (!current || root.size() > deepest)) {
      current = static_cast<char>('A' + i);
      deepest = root.size();
    }
  }
  return current;
}

std::uint16_t TryChangeDirectory(std::string_view dos_path) {
  if (dos_path.empty()) return dos_error::PathNotFound;
  std::optional<char> drive = CurrentDrive();
  bool drive_given = dos_path.size() >= 2 && dos_path[1] == ':';
  if (drive_given) {
    if (!DriveRoot(dos_path[0])) return InvalidDrive;
    drive = shared::UpperAscii(dos_path[0]);
    dos_path.remove_prefix(2);
  }

  std::string base;  // the directory the path starts from; empty: the current directory
  bool from_root = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
  if (from_root) {
    // The root is present whenever `drive` is: a given letter was checked above, and CurrentDrive
    // returns mapped drives.
    base = drive ? *DriveRoot(*drive) : std::string("/");
  } else if (drive_given && drive != CurrentDrive()) {
    // "D:LORD" from another drive starts where D: was last left. When D: is already current,
    // `base` stays empty and the process's own directory serves.
    const Drive& on = drives[static_cast<std::size_t>(*drive - 'A')];
    base = on.CurrentDirectory.empty() ? on.Root : on.CurrentDirectory;
  }
  std::string path = HostPathFrom(base, dos_path);
  if (::chdir(path.c_str()) != 0) return dos_error::PathNotFound;
  // The drive is looked up again because a path on C: can lead into a directory that is the deeper
  // root of D:.
  if (std::optional<char> now = CurrentDrive())
    drives[static_cast<std::size_t>(*now - 'A')].CurrentDirectory = WorkingDirectory();
  return 0;
}

}  // namespace platform
