/*
 * Routes port accesses through two tables of function pointers, one for reads and one for writes,
 * indexed by port number. Each mapped register has its own template instance, so device and offset
 * are fixed at compile time. Ports without a device share the empty-bus functions.
 */
#include "platform/pc/io_ports.h"

#include <utility>

#include "platform/pc/interrupt_flag.h"
#include "platform/pc/uart8250.h"

namespace platform {
namespace {

// The entries of the port map: a function for each register, its device and offset fixed.
template <std::size_t Uart, std::uint16_t Offset>
std::uint8_t ReadUart(std::uint16_t) {
  return ComUarts[Uart].Read(Offset);
}

template <std::size_t Uart, std::uint16_t Offset>
void WriteUart(std::uint16_t, std::uint8_t value) {
  ComUarts[Uart].Write(Offset, value);
}

template <Pic8259& Pic>
std::uint8_t ReadPicRequests(std::uint16_t) {
  return Pic.Requests();
}

template <Pic8259& Pic>
std::uint8_t ReadPicMask(std::uint16_t) {
  return Pic.Mask();
}

template <Pic8259& Pic>
void WritePicCommand(std::uint16_t, std::uint8_t value) {
  Pic.Command(value);
}

template <Pic8259& Pic>
void WritePicMask(std::uint16_t, std::uint8_t value) {
  Pic.SetMask(value);
}

// Each fold fills one slot per offset: with a base of 0x3F8, offset 3 lands in slot 0x3FB, which
// points to the instance for that UART and register 3.
template <std::size_t Uart, std::uint16_t... Offsets>
constexpr void MapUart(PortMap& map, std::integer_sequence<std::uint16_t, Offsets...>) {
  ((map.Readers[ComUartBase[Uart] + Offsets] = &ReadUart<Uart, Offsets>), ...);
  ((map.Writers[ComUartBase[Uart] + Offsets] = &WriteUart<Uart, Offsets>), ...);
}

template <std::size_t... Uarts>
constexpr void MapUarts(PortMap& map, std::index_sequence<Uarts...>) {
  (MapUart<Uarts>(map, std::make_integer_sequence<std::uint16_t, UartRegisterCount>()), ...);
}

template <Pic8259& Pic>
constexpr void MapPic(PortMap& map, std::uint16_t command, std::uint16_t mask) {
  map.Readers[command] = &ReadPicRequests<Pic>;
  map.Writers[command] = &WritePicCommand<Pic>;
  map.Readers[mask] = &ReadPicMask<Pic>;
  map.Writers[mask] = &WritePicMask<Pic>;
}

}  // namespace

std::uint8_t ReadEmptyBus(std::uint16_t) {
  return 0xFF;
}

void WriteEmptyBus(std::uint16_t, std::uint8_t) {}

constinit const PortMap IoPorts = [] {
  PortMap map;
  // Every slot is filled first, so no port is left with a null pointer; the devices then overwrite
  // theirs.
  map.Readers.fill(&ReadEmptyBus);
  map.Writers.fill(&WriteEmptyBus);
  MapPic<MasterController>(map, MasterPicCommand, MasterPicMask);
  MapPic<SlaveController>(map, SlavePicCommand, SlavePicMask);
  MapUarts(map, std::make_index_sequence<ComUartCount>());
  return map;
}();

void ResetPcHardware() {
  ResetComUarts();
  ResetInterruptControllers();
  // Comes last because setting the flag delivers pending interrupts, and the devices must be back
  // in their reset state by then.
  EnableInterrupts();
}

}  // namespace platform
