#pragma once
// The exit report: what ended the program, on the local screen, to the caller and in the
// error log VESPERAL\VESPERAL.ERR.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/host/loop/clock.h"

namespace door {

inline constexpr std::string_view ErrorLogName = "VESPERAL\\VESPERAL.ERR";
inline constexpr int ErrorLogAttempts = 15;

// The last procedure of the exit chain: a run-time error or a non-zero exit code is shown on
// the local screen and appended to the error log; a normal end tells the caller.
void ExitReport();
void InstallExitReport();  // the program's first exit procedure

std::string ErrorText(std::uint16_t code);
std::string ExitReasonText(std::uint16_t code);
void ExitMessage(std::uint8_t code);
std::string Hex4(std::uint16_t value);

// "Date : " and the date as month/day/year.
std::string DateLine(const platform::Date& date);

// The first three lines of every log entry: one space, the generator, the date line.
std::vector<std::string> LogEntryHead(const platform::Date& date);

// The lines of the two kinds of log entry, without their line ends: a run-time error (ten
// lines, the last one 48 dashes) and any other end with a non-zero exit code (five lines).
std::vector<std::string> RunErrorEntry(const platform::Date& date, std::uint16_t code,
                                       std::uint16_t segment, std::uint16_t offset);
std::vector<std::string> TerminationEntry(const platform::Date& date, std::uint16_t code);

// Makes up to ErrorLogAttempts attempts one straight after the other, until one yields 0;
// returns the code of the last attempt made.
std::uint16_t RetryOpen(const std::function<std::uint16_t()>& attempt);

// One attempt at creating the error log. When another node has created it since it was looked
// for, that log is opened at its end instead: a creation never empties another node's entry.
std::uint16_t TryCreateErrorLog(platform::TextFile& log);

// Opens the error log for writing at its end, creating it when it does not exist. When every
// attempt fails the file stays closed, and the first write to it is a run-time error.
void OpenErrorLog(platform::TextFile& log);

}  // namespace door
