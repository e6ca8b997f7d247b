#include "platform/pc_services.h"

namespace platform {

// Placeholders: every call leaves the registers as they were.
void VideoService(Registers& registers) { (void)registers; }
void EquipmentService(Registers& registers) { (void)registers; }
void SystemService(Registers& registers) { (void)registers; }
void DosService(Registers& registers) { (void)registers; }
void DosIdleService(Registers& registers) { (void)registers; }
void MultiplexService(Registers& registers) { (void)registers; }

}  // namespace platform
