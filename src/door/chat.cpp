#include "door/chat.h"

namespace door {

void DoorChat() {}

}  // namespace door
