#pragma once
// The FOSSIL driver (interrupt 14h) over the host byte channels: AH = function, DX = port
// index counted from 0 (DX 0 is COM1, the channel of ComChannel(1)). Functions 00h set line,
// 01h transmit (waiting for room), 02h receive (waiting for a byte), 03h status, 04h
// initialise (AX = 1954h when the port's channel opens), 05h deinitialise, 06h DTR, 08h flush
// output, 09h purge output and 0Ah purge input. Status: AH bit 0 data ready, bits 5 and 6
// transmitter empty; AL bit 3 always set, bit 7 carrier detect.

#include "platform/pc/interrupts.h"

namespace platform {

inline constexpr std::uint16_t FossilSignature = 0x1954;

void FossilService(Registers& registers);

}  // namespace platform
