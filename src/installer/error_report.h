#pragma once
// The installer's run-time error report: a failure that the installer does not handle itself
// ends it with the run-time library's report on the screen, the error's number, the place in
// the program, and what the number means.

namespace installer {

// Puts the report at the head of the exit chain.
void InstallErrorReport();

}  // namespace installer
