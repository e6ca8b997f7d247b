#pragma once
// The door's own interrupt-driven driver for 8250/16450 UARTs, ports 1 to 4: one receive ring
// and one transmit ring per port, filled and drained by UartInterruptHandler on the port's IRQ.
// The driver owns the UART's registers, its interrupt vector and its line in the interrupt
// controllers from open to close. Port numbers outside 1 to 4 are ignored; operations on a
// port that is not open do nothing and answer 0 or false, except the three register tests,
// which read the UART each time.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/interrupts.h"

namespace serial {

// The ring state flags of UartPort::Status.
struct PortStatus {
  static constexpr std::uint8_t InputEmpty = 0x01;
  static constexpr std::uint8_t InputFull = 0x02;
  static constexpr std::uint8_t OutputEmpty = 0x04;
  static constexpr std::uint8_t OutputFull = 0x08;
};

// Indices run from 0 to size - 1: head is the last byte put in, tail the last taken out.
// Head equal to tail is empty or full, as the status flags say.
struct Ring {
  std::vector<std::uint8_t> Buffer;
  std::uint16_t Size = 0;
  std::uint16_t Head = 0;
  std::uint16_t Tail = 0;
};

struct UartPort {
  std::uint16_t Base = 0;
  std::uint8_t Irq = 0;
  bool Open = false;
  Ring Receive;
  Ring Transmit;
  std::uint8_t Status = PortStatus::InputEmpty | PortStatus::OutputEmpty;
};

inline constexpr int UartPortCount = 4;

struct UartTables {
  std::array<UartPort, UartPortCount> Ports;
  // The vector each IRQ had before the driver first hooked it; empty while not hooked.
  std::array<std::optional<platform::InterruptService>, 16> SavedVectors;
  std::uint8_t SavedIer = 0;
  bool IrqOnSlave = false;
  bool SlaveHooked = false;
};
extern UartTables Uart;

// The record of port 1 to 4 (nullptr otherwise).
UartPort* UartPortRecord(std::uint8_t port);

void UartResetTables();
bool UartOpen(std::uint8_t port, std::uint16_t receive_size, std::uint16_t transmit_size);
void UartClose(std::uint8_t port);
void UartCloseAll();
void UartSetLine(std::uint8_t port, std::int32_t rate_bps, std::uint8_t data_bits, char parity,
                 std::uint8_t stop_bits);
void UartPurge(std::uint8_t port, char selector);
std::uint16_t UartInputFree(std::uint8_t port);
void UartDrainOutput(std::uint8_t port);
std::uint8_t UartReadByte(std::uint8_t port);
void UartWriteByte(std::uint8_t port, std::uint8_t byte);
bool UartCtsLow(std::uint8_t port);
bool UartTransmitterBusy(std::uint8_t port);
bool UartCarrier(std::uint8_t port);
void UartInterruptHandler(platform::Registers& registers);

// The divisor latch value and the line control value UartSetLine programs.
std::uint16_t UartDivisor(std::int32_t rate_bps);
std::uint8_t UartLineControl(std::uint8_t data_bits, char parity, std::uint8_t stop_bits);

}  // namespace serial
