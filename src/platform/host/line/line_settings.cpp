/*
 * Reads the caller's line settings from the process environment and judges them. Nothing is
 * cached, so each call sees the environment as it stands then. The yes/no questions treat an
 * unknown value like the default, while the matching problem functions return a message for it, or
 * an empty string.
 */
#include "platform/host/line/line_settings.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

constexpr std::string_view ComPrefix = "VESPERAL_COM";
constexpr std::string_view CharsetName = "VESPERAL_CHARSET";
constexpr std::string_view TerminalName = "VESPERAL_TERMINAL";

// Lower case without dashes, so that UTF-8 and utf8 name the same thing.
std::string CharsetWord(std::string_view value) {
  std::string word;
  for (char c : value)
    if (c != '-') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// The name must end in a null byte, since getenv gets only its data pointer; the constants above
// are literals, so they do. The result views the environment's own memory, and unset looks the
// same as empty.
std::string_view Value(std::string_view name) {
  const char* value = std::getenv(name.data());
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::string ComSettingName(int port_number) {
  return std::string(ComPrefix) + std::to_string(port_number);
}

std::string ComSetting(int port_number) {
  const char* value = std::getenv(ComSettingName(port_number).c_str());
  return value != nullptr && *value != '\0' ? value : "stdio";
}

bool ComSettingsAvoidStdio() {
  bool elsewhere = false;
  // One empty or "stdio" entry settles it: with VESPERAL_COM1=/dev/ttyS0 and VESPERAL_COM2= the
  // answer is false.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    if (!variable.starts_with(ComPrefix)) continue;
    std::string_view value = variable.substr(variable.find('=') + 1);
    if (value.empty() || value == "stdio") return false;
    elsewhere = true;
  }
  // Still false when no entry matched, because unset ports default to stdio.
  return elsewhere;
}

bool CharsetIsUtf8() {
  return CharsetWord(Value(CharsetName)) == "utf8";
}

std::string CharsetProblem() {
  std::string word = CharsetWord(Value(CharsetName));
  if (word.empty() || word == "utf8" || word == "cp437") return {};
  return std::string(CharsetName) + "=" + std::string(Value(CharsetName)) +
         ": unknown value (utf8 or cp437); code page 437 is sent as it is";
}

bool TerminalIsModern() {
  // Compared exactly, unlike the charset: "Modern" is not accepted, and TerminalProblem reports
  // it.
  return Value(TerminalName) == "modern";
}

std::string TerminalProblem() {
  std::string_view value = Value(TerminalName);
  if (value.empty() || value == "modern" || value == "bbs") return {};
  return std::string(TerminalName) + "=" + std::string(value) +
         ": unknown value (modern or bbs); the caller's terminal is taken for a BBS terminal";
}

}  // namespace platform
