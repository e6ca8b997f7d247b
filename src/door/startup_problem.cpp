/*
 * Sends one start-up problem three ways: to the local screen and the error log at once, and to a
 * list kept for standard error. ReportStartupProblem builds the shown text once, so the three
 * agree word for word. The list is this file's own state and lasts until RepeatStartupProblems
 * empties it.
 */
#include "door/startup_problem.h"

#include <unistd.h>

#include "door/door_state.h"
#include "door/exit_report.h"
#include "door/output.h"
#include "platform/dos/dos_file.h"
#include "platform/host/console/terminal_mirror.h"
#include "platform/host/line/channel.h"

namespace door {
namespace {

std::vector<std::string> reported;

std::string ShownLine(ProblemKind kind, std::string_view message) {
  return (kind == ProblemKind::Error ? "ERROR: " : "WARNING: ") + std::string(message);
}

// A problem the log cannot take (no VESPERAL directory, say) is still shown and repeated, so
// a failed opening is not the run-time error it would be for the exit report.
void AppendToErrorLog(const std::string& shown_line) {
  platform::TextFile log(ErrorLogName);
  std::uint16_t code = RetryOpen([&log] { return log.TryAppend(); });
  // A failure to append, such as a log that does not exist yet, leads to an attempt to create it;
  // when that fails too, the entry is dropped without a message.
  if (code != 0) code = RetryOpen([&log] { return TryCreateErrorLog(log); });
  if (code != 0) return;
  for (const std::string& line :
       StartupProblemEntry(platform::GetDate(), Door.NodeNumber, shown_line))
    log.WriteLine(line);
  log.Close();
}

}  // namespace

void ReportStartupProblem(ProblemKind kind, std::string_view message) {
  std::string shown_line = ShownLine(kind, message);
  if (kind == ProblemKind::Error) LocalWrite("\a\a");
  LocalWriteLine(shown_line);
  if (kind == ProblemKind::Error) LocalWrite("\a\a");
  AppendToErrorLog(shown_line);
  // On node 2 a warning "X" is kept as "vesperal: node 2: WARNING: X".
  reported.push_back("vesperal: node " + std::to_string(Door.NodeNumber) + ": " + shown_line);
}

std::vector<std::string> StartupProblemEntry(const platform::Date& date, std::uint8_t node,
                                             std::string_view shown_line) {
  std::vector<std::string> lines = LogEntryHead(date);
  lines.push_back("Start-up problem on node " + std::to_string(node));
  lines.emplace_back(shown_line);
  return lines;
}

void RepeatStartupProblems() {
  if (!platform::StandardErrorIsCallerTerminal()) {
    for (const std::string& line : reported)
      platform::WriteToDescriptor(STDERR_FILENO, line + "\n");
  }
  // Emptied even when the caller's terminal kept the lines from being written, so a second call
  // repeats nothing.
  reported.clear();
}

}  // namespace door
