#include "platform/keyboard.h"

#include "platform/idle.h"

namespace platform {
namespace {

// The keyboard of a headless session: no key ever comes.
class NoKeyboard final : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override {
    for (;;) IdleWait(1000);
  }
};

std::unique_ptr<Keyboard>& Current() {
  static std::unique_ptr<Keyboard> keyboard = std::make_unique<NoKeyboard>();
  return keyboard;
}

}  // namespace

Keyboard& LocalKeyboard() { return *Current(); }

void SetLocalKeyboard(std::unique_ptr<Keyboard> keyboard) {
  Current() = keyboard ? std::move(keyboard) : std::make_unique<NoKeyboard>();
}

}  // namespace platform
