/*
 * Turns the command line and two files chosen by the node number into the session state in Door,
 * then opens the line and sets up the local screen. DoorStartup drives it: defaults come first,
 * then the switches, NODE<n>.DAT and INFO.<n>, so a later source overwrites an earlier one where
 * both set the same field. SetCommandLine has to run before it, or no switch is seen. The word
 * helpers split configuration lines and turn unusable numbers into 0 rather than reporting them.
 * LearnCallerPortAtExit covers an exit that comes before startup has passed on the caller's port.
 */
#include "door/startup.h"

#include <charconv>
#include <fstream>
#include <limits>

#include "door/chat.h"
#include "door/door_state.h"
#include "door/environment.h"
#include "door/guard.h"
#include "door/output.h"
#include "door/startup_problem.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/sysop_console.h"
#include "platform/host/line/channel.h"
#include "platform/host/line/line_settings.h"
#include "platform/host/loop/clock.h"
#include "platform/pc/text_screen.h"
#include "serial/port.h"
#include "shared/ascii.h"

namespace door {
namespace {

std::vector<std::string> command_line;
// Set once the platform has been given the port, or one attempt to find it at exit has been made;
// from then on LearnCallerPortAtExit does nothing.
bool caller_port_known = false;

// Keys, values and the rest of a configuration line are cut to this length.
constexpr std::size_t ConfigTextLength = 80;
constexpr std::size_t ConfigLineLength = 255;
constexpr int SettingWarningPauseMs = 1500;

// A number made of the whole word, in the given base (digits 0-9 and A-F); 0 for anything
// else, an empty word or a value past 32 bits included.
std::uint32_t WordNumber(std::string_view word, std::uint32_t base) {
  // Only decimal words may carry a sign; in base 16 a "-" is no digit and makes the result 0.
  // Letters must already be capitals.
  bool negative = false;
  if (base == 10 && !word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : word) {
    std::uint32_t digit = base;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    // Also rejects A to F in base 10: "1A" gives digit 10, which is not below the base, so the
    // whole word counts as 0.
    if (digit >= base) return 0;
    value = value * base + digit;
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot overflow however long the word is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  // Decimal words keep to the signed 32-bit range: "-2147483648" passes, "2147483648" gives 0. A
  // negative result is returned as its two's complement pattern, so "-1" is 0xFFFFFFFF.
  if (base == 10 && value > (negative ? 0x80000000u : 0x7FFFFFFFu)) return 0;
  return static_cast<std::uint32_t>(negative ? 0 - value : value);
}

std::uint32_t Decimal(std::string_view word) {
  return WordNumber(word, 10);
}

std::string_view SkipSpaces(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

// Removes the first word and the spaces after it (the text starts at a word).
std::string_view SkipWord(std::string_view text) {
  std::size_t end = text.find(' ');
  return end == std::string_view::npos ? std::string_view() : SkipSpaces(text.substr(end));
}

std::string Cut(std::string text) {
  if (text.size() > ConfigTextLength) text.resize(ConfigTextLength);
  return text;
}

void ClearLocalScreen() {
  platform::TextScreen& screen = platform::Screen();
  // The window covers the full height for the clearing, then shrinks by one row so that later
  // output stays off the bottom row.
  screen.SetWindow(1, 1, platform::TextScreen::Columns, Door.ScreenRows);
  screen.ClearWindow();
  screen.SetWindow(1, 1, platform::TextScreen::Columns, Door.ScreenRows - 1);
}

// Expects words already in capitals, as LineWord returns them. A STATUS value other than ON or OFF
// ends the program; a bad number elsewhere is stored as 0.
void ApplyConfigLine(const std::string& key, const std::string& first, const std::string& second) {
  if (key == "STATUS") {
    if (first == "ON") {
      Door.StatusLineOn = true;
    } else if (first == "OFF") {
      Door.StatusLineOn = false;
    } else {
      ShowStartupError("Invalid parameter");
      platform::Halt(0);
    }
  } else if (key == "FOSSIL") {
    Door.UseFossil = true;
  } else if (key == "XFOSSIL") {
    Door.UseFossil = true;
    serial::Port.FossilPreset = true;
  } else if (key.size() == 5 && key.starts_with("PORT") && key[4] >= '1' && key[4] <= '4') {
    // PORT1 to PORT4 map to indexes 0 to 3; an entry replaces both the base and the IRQ of its
    // port.
    std::size_t port = static_cast<std::size_t>(key[4] - '1');
    ParsePortEntry(first, second, Door.Ports.Base[port], Door.Ports.Irq[port]);
  } else if (key == "STATFORE") {
    Door.StatusForeground = static_cast<std::uint8_t>(Decimal(first));
  } else if (key == "STATBACK") {
    Door.StatusBackground = static_cast<std::uint8_t>(Decimal(first));
  } else if (key == "COLOR") {
    Door.LocalColour = true;
  } else if (key == "MONO") {
    Door.LocalColour = false;
  }
  // SYSOPFIRST, SYSOPLAST, BBSNAME, LOCKBAUD, MAXTIME, COLOR1, COMPORT and PAUSECODE are
  // accepted without effect; any other key is ignored.
}

// Settings with a value the door does not know are named; the pause lets the sysop read them
// before the first screen is drawn.
void ReportSettingWarnings() {
  bool warned = false;
  for (const std::string& problem :
       {platform::CharsetProblem(), platform::TerminalProblem(), platform::LocalSettingProblem(),
        platform::SysopConsoleProblem()}) {
    if (problem.empty()) continue;
    ReportStartupProblem(ProblemKind::Warning, problem);
    warned = true;
  }
  // One pause serves all the warnings together, and a start without warnings is not delayed.
  if (warned) platform::Delay(SettingWarningPauseMs);
}

// Line 9 of INFO.<node> as a port number; -1 when the file or the number is not there.
int NodeInfoPort() {
  std::ifstream info(platform::HostPath("INFO." + std::to_string(Door.NodeNumber)));
  std::string line;
  for (int number = 1; number <= 9; ++number)
    if (!std::getline(info, line)) return -1;
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return -1;
  int port = 0;
  auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), port);
  // The number must end at the line's end, a space or a CR: "2 x" gives 2, "2x" gives -1.
  if (error != std::errc() || (end != line.data() + line.size() && *end != ' ' && *end != '\r'))
    return -1;
  // Keeps the low byte, as ReadNodeInfo does with the same field, so 258 becomes 2 and a negative
  // number in the file cannot be mistaken for the -1 of a failure.
  return port & 0xFF;
}

}  // namespace

void LearnCallerPortAtExit() {
  if (caller_port_known) return;
  int port = NodeInfoPort();
  if (port >= 0) platform::SetCallerPort(port);
  caller_port_known = true;
}

void SetCommandLine(std::vector<std::string> arguments) {
  command_line = std::move(arguments);
}

// Words count from 1 and are separated by spaces only: for "port1 3f8 4", n = 2 gives "3F8". Past
// the last word the result is empty.
std::string LineWord(std::string_view line, int n) {
  std::string_view text = SkipSpaces(line);
  for (int skipped = 1; skipped < n; ++skipped) text = SkipWord(text);
  return shared::UpperAsciiText(text.substr(0, text.find(' ')));
}

// Unlike LineWord it keeps the case and the inner spaces: "name  My Board " gives "My Board".
std::string LineRest(std::string_view line) {
  std::string_view rest = SkipWord(SkipSpaces(line));
  std::size_t last = rest.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view()
                                                    : rest.substr(0, last + 1));
}

int CountWords(std::string_view line) {
  // A semicolon in the first or second column marks a comment line, which counts as having no
  // words and is skipped by ReadNodeConfig.
  if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) return 0;
  int count = 0;
  for (int n = 1; n <= 3; ++n)
    if (!LineWord(line, n).empty()) ++count;
  return count;
}

void ParsePortEntry(std::string_view first, std::string_view second, std::uint16_t& base,
                    std::uint8_t& irq) {
  // The base is read as hexadecimal and the IRQ as decimal: "3F8" and "4" give 1016 and 4. A
  // missing word gives 0.
  base = static_cast<std::uint16_t>(WordNumber(first, 16));
  irq = static_cast<std::uint8_t>(Decimal(second));
}

void ShowStartupError(std::string_view message) {
  ReportStartupProblem(ProblemKind::Error, message);
}

void ReadCommandLine() {
  for (const std::string& argument : command_line) {
    std::string text = shared::UpperAsciiText(argument);
    if (text.size() < 2 || text[0] != '/') continue;
    // The value follows the letter directly, as in "/N3"; a bare "/N" gives node 0.
    std::string_view value = std::string_view(text).substr(2);
    switch (text[1]) {
      case 'N':
        Door.NodeNumber = static_cast<std::uint8_t>(Decimal(value));
        break;
      case 'V':
        Door.LocalScreenOff = true;
        break;
      case 'W':
        Door.DosMultiplexRelease = true;
        break;
      default:  // /B, /C, /E, /L, /M, /P, /R and the rest: no effect
        break;
    }
  }
}

void ReadNodeConfig() {
  Door.LocalColour = true;
  Door.StatusLineOn = true;
  Door.LocalScreenOff = false;
  Door.DosMultiplexRelease = false;
  Door.UseFossil = false;
  Door.LockedBaudRate = 0;
  // Has to come after the defaults, which would undo the switches, and before the file name is
  // built, which needs the node number.
  ReadCommandLine();

  std::string name = "NODE" + std::to_string(Door.NodeNumber) + ".DAT";
  platform::TextFile config(name);
  // A missing file is shown; the first read of the unopened file then ends the program.
  if (config.TryReset() != 0) ShowStartupError("Configuration file, " + name + ", is missing!");
  while (!config.Eof()) {
    std::string line = config.ReadLine(ConfigLineLength);
    if (CountWords(line) == 0) continue;
    ApplyConfigLine(Cut(LineWord(line, 1)), Cut(LineWord(line, 2)), Cut(LineWord(line, 3)));
  }
  config.Close();
}

void ReadNodeInfo() {
  platform::TextFile info("INFO." + std::to_string(Door.NodeNumber));
  info.Reset();
  for (int line = 1; line <= 4; ++line) info.ReadLine();
  Door.TimeLimitMinutes = static_cast<std::int16_t>(info.ReadInteger());
  Door.UserName = info.ReadLine();
  info.ReadLine();
  info.ReadLine();
  Door.ComPort = static_cast<std::uint8_t>(info.ReadInteger());
  Door.BaudRate = info.ReadInteger();
  Door.LockedBaudRate = info.ReadInteger();
  std::string comm_type = info.ReadLine();
  // Compared exactly as read, without conversion to capitals. Any other text leaves the driver
  // choice made by the node configuration in force.
  if (comm_type == "FOSSIL") {
    Door.UseFossil = true;
  } else if (comm_type == "XFOSSIL") {
    Door.UseFossil = true;
    serial::Port.FossilPreset = true;
  }
  info.Close();
}

void DoorStartup() {
  Door.StartVideoMode = platform::Screen().VideoMode();
  Door.ScreenRows = 25;
  Door.ChatActive = false;
  Door.StackedInput = "";
  ClearLocalScreen();

  Door.NodeNumber = 1;
  Door.StatusForeground = 7;
  Door.StatusBackground = 1;
  Door.ComPort = 0;
  Door.LinkOpen = false;
  // Installed before the configuration is read, because ApplyConfigLine may halt the program.
  InstallDoorExitHandler();
  InstallDoorChat();
  Door.StatusRedraw = true;
  // Fills the whole port table first, so PORTn lines replace single entries; PortSetAddresses
  // later hands back the merged table.
  serial::PortGetDefaultAddresses(Door.Ports);

  ReadNodeConfig();
  ReadNodeInfo();
  // Node 0 is shown to the console as 1, while Door.NodeNumber stays 0 until further down; both
  // node files have been read under the number as given.
  platform::SetSysopConsoleNode(Door.NodeNumber == 0 ? 1 : Door.NodeNumber);
  // A port number of 0 means a session without a caller.
  Door.LocalMode = Door.ComPort == 0;
  platform::SetCallerPort(Door.ComPort);
  caller_port_known = true;

  Door.ScreenRows = 25;
  ClearLocalScreen();
  SetLocalForeground(7);
  SetLocalBackground(0);
  platform::TimeOfDay now = platform::GetTime();
  // The session clock starts before the link is opened, so the time spent on that and on the
  // pauses below counts against the caller's limit.
  Door.SessionStart = {now.Hour, now.Minute, now.Second};
  serial::PortSetAddresses(Door.Ports);

  if (!Door.LocalMode) {
    if (Door.UseFossil) {
      serial::PortUseFossil();
    } else {
      serial::PortUseInternal();
    }
    DoorOpenLink();
    std::string line_problem = platform::ComChannelProblem(Door.ComPort);
    if (!line_problem.empty()) ShowStartupError(line_problem);
  }
  // Now it is known whether the caller's channel uses this terminal.
  platform::AttachSysopConsole();
  ReportSettingWarnings();
  if (Door.UseFossil && !serial::Port.PortOpened && !Door.LocalMode) {
    LocalWriteLine();
    LocalWriteLine("Fossil was not initialized properly! You should change to INTERNAL");
    LocalWriteLine("communications routines.");
    platform::Delay(1500);
  }

  DetectRip();
  CheckDesqviewApi();
  // Recorded without sending anything. The colour routines compare with these values, so a first
  // request for 7 on 0 sends no sequence.
  Door.CurrentForeground = 7;
  Door.CurrentBackground = 0;
  Door.TimeAdjustMinutes = 0;
  Door.UserName = shared::UpperAsciiText(Door.UserName.view());
  if (Door.NodeNumber == 0) Door.NodeNumber = 1;
  DoorOutput.Open();
  if (!Door.DosMultiplexRelease && MultitaskerKind == 5) MultitaskerKind = 6;
  ShowMultitasker();
  // Comes last because the time check works from the limit, the start time and the sysop's
  // adjustment, which are all set by now.
  InstallDoorWaitGuard();
}

}  // namespace door
