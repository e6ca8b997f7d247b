#pragma once
// Replacing a file through a temporary copy, safely: the copy is made under an exclusive lock
// that every such replacement in the same directory takes, then made durable and renamed over
// the old file in one step. Readers always find the old file or the new one, whole, even when
// the process is killed in the middle; two nodes that rewrite a shared file at once (through the
// same temporary name) take turns instead of mixing their copies or losing one's change.

#include <functional>
#include <string_view>

namespace platform {

enum class MissingFile {
  Fail,    // a missing file is a run-time error (2, or 3 for a missing directory)
  Create,  // a missing file is created empty first, so that the copy starts from nothing
};

// Rewrites `dos_name` through `temporary_dos_name` (in the same directory). What an earlier
// failed replacement left under the temporary name is removed first. `write_copy` reads the file
// and writes the new contents into the temporary file, both by name, and closes both; it runs
// while the lock is held. Afterwards the temporary file takes the old file's owner and group (as
// far as this process may give them) and permissions, is synced to disk and renamed over the old
// name, and the directory is synced. A failure inside `write_copy` leaves the old file as it was
// (and the temporary file behind) and releases the lock.
// Calls may nest; the lock of a directory already held by this process is not taken again.
void ReplaceThroughCopy(std::string_view dos_name, std::string_view temporary_dos_name,
                        const std::function<void()>& write_copy,
                        MissingFile missing = MissingFile::Fail);

}  // namespace platform
