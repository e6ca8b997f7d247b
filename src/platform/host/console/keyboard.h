#pragma once
// The BIOS keyboard service: whether a key is waiting and reading one. A key without a
// character (function and cursor keys) reads as 0, and the next read returns its scan code
// (F1 to F10 are 59 to 68). Ctrl-C is the break key: reading it ends the program with 255.

#include <cstdint>
#include <memory>

namespace platform {

inline constexpr std::uint8_t ScanF1 = 59;
inline constexpr std::uint8_t ScanF10 = 68;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyPressed() = 0;       // a pending scan code counts as waiting
  virtual std::uint8_t ReadKey() = 0;  // waits for a key
  // For the event loop: the descriptor to watch (-1 when none), whether keys (or the start of
  // one) are held in memory already, so that the wait must not block, what to do once a wait
  // found the descriptor ready (read what came; Ctrl-C ends the program there), and that a wait
  // found nothing to read (an ask right after it need not read).
  virtual int PollDescriptor() const { return -1; }
  virtual bool KeyHeld() const { return false; }
  virtual void Serve() { KeyPressed(); }
  virtual void FoundQuiet() {}
};

// The sysop's terminal as the keyboard: reads the descriptor (a terminal already in raw mode,
// reads that never block) and translates what the terminal sends into PC keys. A lone Esc is
// the Esc key once nothing has followed it for EscapeWaitMs. When the terminal goes away no
// further key comes.
inline constexpr int EscapeWaitMs = 25;
std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd);

// The console socket's watcher as the keyboard: the same, with what the watcher sends split
// into keys and size reports by the decoder first (which must outlive the keyboard).
class WatcherInputDecoder;
std::unique_ptr<Keyboard> MakeWatcherKeyboard(int fd, WatcherInputDecoder& decoder);

// The local keyboard in use (a keyboard that never has a key until one is attached).
Keyboard& LocalKeyboard();
void SetLocalKeyboard(std::unique_ptr<Keyboard> keyboard);

}  // namespace platform
