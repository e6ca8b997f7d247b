#include "platform/sysop_console.h"

namespace platform {

// Placeholders until the terminal mirror exists: the session runs headless.
void AttachSysopConsole() {}
void RefreshSysopConsole() {}
void RestoreSysopConsole() {}

}  // namespace platform
