#include "installer/program_moves.h"

#include <string>

#include "installer/local_console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/error_messages.h"
#include "platform/dos/file_copy.h"
#include "platform/dos/program_exec.h"
#include "platform/host/console/sysop_console.h"
#include "platform/pc/text_screen.h"

namespace installer {
namespace {

// A failure as the command interpreter reports it: the message, then the file's name.
void ReportFailure(std::uint16_t code, std::string_view name) {
  std::string_view message = platform::ErrorMessage(code);
  WriteLine((message.empty() ? "Error " + std::to_string(code) : std::string(message)) + " - " +
            std::string(name));
}

bool CopyInto(std::string_view name, std::string_view directory) {
  std::uint16_t code =
      platform::TryCopyFile(name, std::string(directory) + "\\" + std::string(name));
  if (code != 0) ReportFailure(code, name);
  WriteLine(code == 0 ? "        1 file(s) copied" : "        0 file(s) copied");
  return code == 0;
}

void Delete(std::string_view name) {
  if (std::uint16_t code = platform::TryErase(name); code != 0) ReportFailure(code, name);
}

}  // namespace

void MoveProgramsInto(std::string_view directory) {
  // A program is deleted only once its copy is there: a failed copy must not lose it.
  bool archive_copied = CopyInto(ArchiveName, directory);
  bool installer_copied = CopyInto(InstallerName, directory);
  if (archive_copied) Delete(ArchiveName);
  if (installer_copied) Delete(InstallerName);
}

void RunUnpacker() {
  platform::ExecResult result = platform::ExecProgram(ArchiveName, {}, [](std::string_view bytes) {
    platform::Screen().Write(bytes);
    platform::RefreshSysopConsole();
  });
  if (result.DosError != 0) ReportFailure(result.DosError, ArchiveName);
}

}  // namespace installer
