#include "platform/fossil_service.h"

namespace platform {

// Placeholder until the channels exist: no driver answers.
void FossilService(Registers& registers) { (void)registers; }

}  // namespace platform
