// Removes the temporary directories of test processes that were killed before they could remove
// them (the last test of a run that ctest stopped on its timeout).

#include "temporary_directory.h"

int main() {
  tools::RemoveAbandonedTemporaryDirectories();
  return 0;
}
