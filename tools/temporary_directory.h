#pragma once
// Temporary directories for tests and tools, named after the process that made them
// (vesperal-<pid>-XXXXXX under the system's temporary directory), so that the directories of a
// process that was killed before it could remove them (a test that ctest stopped on its timeout)
// are found and removed later.

#include <filesystem>

namespace tools {

// Removes the abandoned directories, then makes a new one.
std::filesystem::path MakeTemporaryDirectory();

// Removes every such directory whose process is gone.
void RemoveAbandonedTemporaryDirectories();

}  // namespace tools
