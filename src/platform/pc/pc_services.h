#pragma once
// The PC's own answers to the DOS, BIOS and multitasker interrupts that the door asks:
// DOS 6.22 on a PC without any DOS multitasker and with a VGA colour adapter. Every time-slice
// release is handed to the host's event loop (ReleaseTimeSlice). Functions a service does not know
// leave the registers as they were.

#include "platform/pc/interrupts.h"

namespace platform {

void VideoService(Registers& registers);      // 10h
void EquipmentService(Registers& registers);  // 11h
void SystemService(Registers& registers);     // 15h
void DosService(Registers& registers);        // 21h
void DosIdleService(Registers& registers);    // 28h
void MultiplexService(Registers& registers);  // 2Fh

}  // namespace platform
