#pragma once
// Replacing a file through a temporary copy, safely: the copy is made under the lock that every
// such replacement in the same directory takes, then made durable and renamed over the old file
// in one step. Readers always find the old file or the new one, whole, even when the process is
// killed in the middle; two nodes that rewrite a shared file at once (through the same temporary
// name) take turns instead of mixing their copies or losing one's change.

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

enum class MissingFile {
  Fail,    // a missing file is a run-time error (2, or 3 for a missing directory)
  Create,  // a missing file is created empty first, so that the copy starts from nothing
};

// Rewrites `dos_name` through `temporary_dos_name` (in the same directory). Whatever the
// temporary name holds (what an earlier failed replacement left, or a link someone planted) is
// removed, and the copy is created new, never through a link. `write_copy` gets the copy's open
// descriptor (a file object's AttachNew takes it), reads the file by name and writes the new
// contents into the copy; it runs while the lock is held. Afterwards the copy takes the old
// file's owner and group (as far as this process may give them) and permissions, is synced to
// disk and renamed over the old name, and the directory is synced; only the file that was
// written is renamed, never something else put under the temporary name. A failure leaves the
// old file as it was, removes the copy and releases the lock.
// Calls may nest; the lock of a directory already held by this process is not taken again.
void ReplaceThroughCopy(std::string_view dos_name, std::string_view temporary_dos_name,
                        const std::function<void(int copy_descriptor)>& write_copy,
                        MissingFile missing = MissingFile::Fail);

// Creates `dos_name`, which must not exist yet, whole: the contents are written as
// ReplaceThroughCopy writes its copy (`write_copy` gets the descriptor of a new file under
// `temporary_dos_name`, under the same lock), synced, and put into place only while no entry has
// the name. 80 when one has (also one that another process made a moment earlier); a failure
// leaves no file under either name.
std::uint16_t TryCreateThroughCopy(std::string_view dos_name, std::string_view temporary_dos_name,
                                   const std::function<void(int copy_descriptor)>& write_copy);

// The call that makes a file's data durable: fsync, or a test's stand-in that counts.
using FileSyncFunction = int (*)(int descriptor);
extern FileSyncFunction FileSync;

}  // namespace platform
