// VESPZIP.EXE: the Duskhaven Church door's self-extracting archive. Started without arguments,
// it unpacks the files it carries into the current directory.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "vespzip/payload.h"
#include "vespzip/unpack.h"

namespace {

// Lines end in CR LF: the installer shows them on its PC text screen.
void Say(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    Say("VESPZIP.EXE takes no arguments: it unpacks the Duskhaven Church files into the");
    Say("current directory (the installer starts it in the VESPERAL directory).");
    return std::string_view(argv[1]) == "--help" ? 0 : 2;
  }
  int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  std::optional<vespzip::PayloadRange> payload;
  if (self >= 0) payload = vespzip::FindPayload(self);
  if (!payload) {
    Say("VESPZIP: this program carries no files (it is not a whole VESPZIP.EXE)");
    return 1;
  }
  Say("VESPZIP: unpacking the Duskhaven Church files");
  vespzip::UnpackResult result = vespzip::Unpack(self, *payload, Say);
  ::close(self);
  if (!result.Error.empty()) {
    Say("VESPZIP: " + result.Error + "; stopped");
    return 1;
  }
  Say("VESPZIP: " + std::to_string(result.FilesWritten) + " file(s) unpacked, " +
      std::to_string(result.FilesKept) + " kept");
  return 0;
}
