#pragma once
// Door start-up: command line, node configuration NODE<n>.DAT and node information INFO.<n>
// into the door's state; local screen, serial link, terminal probe.

#include <string>
#include <string_view>
#include <vector>

#include "shared/counted_string.h"

namespace door {

// The program's arguments (without the program name), set by main before DoorStartup.
void SetCommandLine(std::vector<std::string> arguments);

void DoorStartup();
// Tells the platform the caller's port, which decides whether the sysop's screen may use this
// terminal, when start-up ended before it read INFO.<node>: line 9 is looked at here without
// failing on it; without it the port stays unknown.
void LearnCallerPortAtExit();
void ReadCommandLine();
void ReadNodeConfig();
void ReadNodeInfo();
int CountWords(std::string_view line);
std::string LineWord(std::string_view line, int n);
std::string LineRest(std::string_view line);
void ParsePortEntry(std::string_view first, std::string_view second, std::uint16_t& base,
                    std::uint8_t& irq);
void ShowStartupError(std::string_view message);

}  // namespace door
