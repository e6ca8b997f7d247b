#include "door/startup.h"

#include "door/door_state.h"
#include "door/guard.h"
#include "platform/text_screen.h"

namespace door {
namespace {
std::vector<std::string> command_line;
}

void SetCommandLine(std::vector<std::string> arguments) { command_line = std::move(arguments); }

// Placeholder: a local session on node 1.
void DoorStartup() {
  platform::Screen().SetWindow(1, 1, 80, 24);
  InstallDoorExitHandler();
  Door.LocalMode = true;
}
void ReadCommandLine() {}
void ReadNodeConfig() {}
void ReadNodeInfo() {}
int CountWords(std::string_view) { return 0; }
std::string LineWord(std::string_view, int) { return {}; }
std::string LineRest(std::string_view) { return {}; }
void ParsePortEntry(std::string_view, std::string_view, std::uint16_t& base, std::uint8_t& irq) {
  base = 0;
  irq = 0;
}
void ShowStartupError(std::string_view) {}
std::string UpperCaseText(std::string_view text) { return std::string(text); }

}  // namespace door
