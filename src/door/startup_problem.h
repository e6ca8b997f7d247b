#pragma once
// Start-up problems the sysop must learn of wherever the local screen goes (a terminal, none,
// or none because the caller is on it): each is shown on the local screen, appended to the
// error log with the node, and repeated on standard error once the sysop's terminal is handed
// back, unless standard error is the caller's terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/loop/clock.h"

namespace door {

enum class ProblemKind {
  Error,    // two BELs, "ERROR: " and the message, two BELs
  Warning,  // "WARNING: " and the message; the session goes on as the text says
};

void ReportStartupProblem(ProblemKind kind, std::string_view message);

// The error log's entry for a start-up problem: a blank line, the generator and date lines,
// "Start-up problem on node " and the node, then the line the local screen shows.
std::vector<std::string> StartupProblemEntry(const platform::Date& date, std::uint8_t node,
                                             std::string_view shown_line);

// Writes the problems reported so far to standard error, one line each, and forgets them.
void RepeatStartupProblems();

}  // namespace door
