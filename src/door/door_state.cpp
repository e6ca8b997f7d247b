#include "door/door_state.h"

namespace door {

DoorState Door;

}  // namespace door
