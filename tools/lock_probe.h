#pragma once
// Whether a process waits for a lock on a file: a blocked request for the file's inode in the
// kernel's table of locks (/proc/locks). For tests that hold a lock and watch another wait.

#include <filesystem>

namespace tools {

bool LockRequestWaitsOn(const std::filesystem::path& file);

}  // namespace tools
