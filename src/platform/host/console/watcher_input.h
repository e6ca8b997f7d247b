#pragma once
// What a watcher sends the door over the console socket: the keys typed on its terminal, and
// that terminal's size when the watcher attaches and whenever it changes. The byte 0xFF starts
// a command: 0xFF 0xFF is the key byte 0xFF, 0xFF 'S' columns rows is the size (a byte each,
// 1 to 255); any other byte is a key. A command the door does not know is dropped.

#include <string>
#include <string_view>

namespace platform {

inline constexpr char WatcherCommandByte = '\xFF';
inline constexpr char WatcherSizeCommand = 'S';

// The keys as the watcher sends them.
std::string WatcherKeys(std::string_view keys);
// The size command for a terminal of the given size (clamped to 1 to 255).
std::string WatcherSize(int columns, int rows);

// The door's side: splits what the watcher sent into keys and size reports.
class WatcherInputDecoder {
 public:
  // The keys among the bytes; a size among them is kept for TakeSize. A command cut off at the
  // end is completed by the next bytes.
  std::string Keys(std::string_view bytes);
  // The last size reported since the previous take; false when none came.
  bool TakeSize(int& columns, int& rows);

 private:
  std::string command_;  // an unfinished command, from its 0xFF on
  int columns_ = 0, rows_ = 0;
  bool size_reported_ = false;
};

}  // namespace platform
