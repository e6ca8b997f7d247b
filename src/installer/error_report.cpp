/*
 * Hooks a procedure into the exit chain that prints a pending run-time error on the text screen;
 * InstallErrorReport has to run before the program body can fail.
 */
#include "installer/error_report.h"

#include <cstdio>
#include <string>

#include "installer/local_console.h"
#include "platform/dos/error_messages.h"
#include "platform/dos/runtime.h"
#include "platform/pc/text_screen.h"

namespace installer {
namespace {

platform::ExitProcedure previous_exit = nullptr;

void ReportRunError() {
  // The earlier procedure goes back first, so this one no longer heads the chain while it prints.
  platform::ExitProc = previous_exit;
  if (!platform::Runtime.ErrorPending) return;
  platform::Runtime.ErrorPending = false;
  // A half-written line is ended first, so the report starts in column 1.
  if (platform::Screen().WhereX() != 1) WriteLine();
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %u at %04X:%04X.", platform::Runtime.ExitCode,
                platform::Runtime.ErrorSegment, platform::Runtime.ErrorOffset);
  WriteLine(line);
  std::string_view message = platform::ErrorMessage(platform::Runtime.ExitCode);
  if (!message.empty()) WriteLine(message);
}

}  // namespace

void InstallErrorReport() {
  previous_exit = platform::ExitProc;
  platform::ExitProc = ReportRunError;
}

}  // namespace installer
