/*
 * Packs a watcher's keys and terminal size into one byte stream and splits them apart again; a
 * size becomes available to TakeSize only after Keys has decoded it.
 */
#include "platform/host/console/watcher_input.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::size_t SizeCommandLength = 4;

char SizeByte(int value) {
  // 300 goes out as 255 and 0 as 1, so the decoder's zero check passes.
  return static_cast<char>(std::clamp(value, 1, 255));
}

}  // namespace

std::string WatcherKeys(std::string_view keys) {
  std::string sent;
  sent.reserve(keys.size());
  for (char key : keys) {
    sent += key;
    if (key == WatcherCommandByte) sent += WatcherCommandByte;
  }
  return sent;
}

std::string WatcherSize(int columns, int rows) {
  return {WatcherCommandByte, WatcherSizeCommand, SizeByte(columns), SizeByte(rows)};
}

std::string WatcherInputDecoder::Keys(std::string_view bytes) {
  std::string keys;
  for (char byte : bytes) {
    if (command_.empty()) {
      if (byte == WatcherCommandByte) {
        command_ += byte;
      } else {
        keys += byte;
      }
      continue;
    }
    command_ += byte;
    if (command_[1] == WatcherCommandByte) {
      keys += WatcherCommandByte;
    } else if (command_[1] == WatcherSizeCommand) {
      // Keeps the partial command for the next call; size bytes are taken by position, so a 0xFF
      // here starts nothing.
      if (command_.size() < SizeCommandLength) continue;
      columns_ = static_cast<unsigned char>(command_[2]);
      rows_ = static_cast<unsigned char>(command_[3]);
      // A zero in either byte also cancels an earlier size not yet taken.
      size_reported_ = columns_ > 0 && rows_ > 0;
    }
    command_.clear();
  }
  return keys;
}

bool WatcherInputDecoder::TakeSize(int& columns, int& rows) {
  if (!size_reported_) return false;
  columns = columns_;
  rows = rows_;
  size_reported_ = false;
  return true;
}

}  // namespace platform
