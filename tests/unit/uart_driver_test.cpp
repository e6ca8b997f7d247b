// The door's own UART driver programming the modelled hardware: divisors and line control,
// the rings and their flags, the vectors and controller masks of IRQs on either controller,
// shared IRQs, what close leaves behind, and a UART that reports FIFO identification bits.

#include "serial/uart_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/host/line/memory_channel.h"
#include "platform/host/loop/event_loop.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"
#include "serial/port.h"

namespace {

using platform::In;
using platform::Out;
using serial::PortStatus;

// Register offsets from a UART's base address: interrupt enable, line control and modem control.
constexpr std::uint16_t Ier = 1, Lcr = 3, Mcr = 4;

// Puts a memory channel behind COM1 and COM3, which share IRQ 4, and drives the real driver
// against the modelled UARTs and interrupt controllers. Tests that need another IRQ or base
// address change the port's record before opening it.
class UartDriver : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    platform::StartEventLoop();  // the driver's waits deliver the UARTs' interrupts there
    for (int port : {1, 3}) {
      auto channel = std::make_unique<platform::MemoryChannel>();
      // The pointer is taken before the channel is moved away; from then on the platform owns the
      // channel, and the fixture only looks at it.
      lines[port] = channel.get();
      platform::SetComChannel(port, std::move(channel));
    }
    serial::PortSetAddresses(serial::PortAddresses{});
  }
  // Opens the port with the rings of the port interface and sets 38400 8N1.
  void Open(std::uint8_t port) {
    // A failed ASSERT in a helper leaves just the helper, so the test that called Open would go on
    // with a port that is not open.
    ASSERT_TRUE(serial::UartOpen(port, 2048, 2048));
    serial::UartSetLine(port, 38400, 8, 'N', 1);
  }
  // Bytes arrive on the line and the event loop wakes.
  void Arrive(std::uint8_t port, std::string_view bytes) {
    // Typing only queues the bytes on the channel; servicing the UARTs is what raises the
    // interrupts that carry them into the receive ring.
    lines[port]->Type(bytes);
    platform::ServiceComUarts();
  }
  // Goes by the ring's free space and not by the bytes read, because an empty ring also reads as
  // zero. The 2048 must match the size given in Open, or the loop would not end.
  std::string ReadAll(std::uint8_t port) {
    std::string bytes;
    while (serial::UartInputFree(port) != 2048)
      bytes.push_back(static_cast<char>(serial::UartReadByte(port)));
    return bytes;
  }
  // Puts a recognisable service on a vector: calling the vector counts in `sentinel_calls`.
  void PlaceSentinel(std::uint8_t vector) {
    platform::SetInterruptService(vector, [this](platform::Registers&) { ++sentinel_calls; });
  }
  // Calls the vector and returns how often the sentinel ran: 1 means the sentinel is on the
  // vector, 0 that another handler, here the driver's, has replaced it.
  int SentinelCallsOf(std::uint8_t vector) {
    int before = sentinel_calls;
    platform::Registers registers;
    platform::Intr(vector, registers);
    return sentinel_calls - before;
  }

  // Indexed by port number, so element 0 is unused; only 1 and 3 are set, and the others stay
  // null.
  platform::MemoryChannel* lines[5] = {};
  int sentinel_calls = 0;
};

// The divisor is 115200 over the rate, rounded to the nearest: 16800 gives 6.86 and so 7, and
// 76800 gives 1.5 and so 2. Rates below 300, zero and negative ones included, count as 300 and
// give 384; those above 115200 give 1.
TEST(UartLineValues, DivisorsAreRoundedAndTheRateClamped) {
  const struct {
    std::int32_t Rate;
    std::uint16_t Divisor;
  } cases[] = {{110, 384},   {300, 384}, {1200, 96},  {16800, 7},  {38400, 3},
               {76800, 2},   {57600, 2}, {115200, 1}, {230400, 1}, {0, 384},
               {-9600, 384}, {14400, 8}, {28800, 4}};
  for (const auto& c : cases) EXPECT_EQ(serial::UartDivisor(c.Rate), c.Divisor) << c.Rate;
}

// Bits 0 and 1 hold the data bits less five, bit 2 is set for two stop bits, and bits 3 to 5 are
// the parity. For 7, O and 2 that is 2 + 8 + 4, or 0x0E. Data bits of 4 or 9 count as 8, an
// unknown parity letter as none, and stop bits other than 2 as one; letters may be of either case.
TEST(UartLineValues, LineControlFromParityStopAndDataBits) {
  const struct {
    std::uint8_t DataBits;
    char Parity;
    std::uint8_t StopBits;
    std::uint8_t Value;
  } cases[] = {{8, 'N', 1, 0x03}, {8, 'e', 3, 0x1B}, {9, 'E', 1, 0x1B}, {7, 'O', 2, 0x0E},
               {5, 'm', 1, 0x28}, {6, 'S', 2, 0x3D}, {4, 'x', 0, 0x03}, {8, 'n', 2, 0x07}};
  for (const auto& c : cases) {
    EXPECT_EQ(serial::UartLineControl(c.DataBits, c.Parity, c.StopBits), c.Value)
        << int(c.DataBits) << c.Parity << int(c.StopBits);
  }
}

TEST_F(UartDriver, SetLineProgramsTheDivisorAndLineControlAndSetsTheChannelsLine) {
  ASSERT_TRUE(serial::UartOpen(1, 2048, 2048));
  serial::UartSetLine(1, 16800, 9, 'e', 3);
  EXPECT_EQ(In(0x3F8 + Lcr), 0x1B);
  // Bit 7 of line control puts the divisor latch in place of the first two registers. It is set on
  // top of 0x1B for the reading and taken off again, since until then those addresses do not reach
  // the data and interrupt enable registers.
  Out(0x3F8 + Lcr, 0x9B);
  EXPECT_EQ(In(0x3F8) | In(0x3F8 + 1) << 8, 7);
  Out(0x3F8 + Lcr, 0x1B);
  // 0x0B is DTR, RTS and OUT2; on a PC the last one lets the UART's interrupt through to the
  // controller.
  EXPECT_EQ(In(0x3F8 + Mcr), 0x0B);
  using Setting = platform::MemoryChannel::LineSetting;
  // The channel gets the rate the divisor really gives, 115200 / 7 = 16457, not the 16800 asked
  // for, and it gets it once.
  EXPECT_EQ(lines[1]->Lines, (std::vector<Setting>{{115200 / 7, 8, 'E', 1}}));
}

TEST_F(UartDriver, AFullReceiveRingDropsTheNextByteAndOneReadMakesRoomForExactlyOne) {
  Open(1);
  std::string burst;
  // One byte more than the ring holds, in a repeating alphabet so that a lost or shifted byte
  // would show.
  for (int i = 0; i < 2049; ++i) burst.push_back(static_cast<char>('a' + i % 26));
  Arrive(1, burst);
  const serial::UartPort& port = *serial::UartPortRecord(1);
  EXPECT_EQ(serial::UartInputFree(1), 0);
  EXPECT_EQ(port.Status & (PortStatus::InputFull | PortStatus::InputEmpty), PortStatus::InputFull);
  // The ring uses all of its 2048 places, so a full one has head and tail on the same position.
  // The status flags tell it from an empty one.
  EXPECT_EQ(port.Receive.Head, port.Receive.Tail);
  EXPECT_TRUE(lines[1]->Incoming.empty()) << "byte 2049 was taken from the line and dropped";
  EXPECT_EQ(serial::UartReadByte(1), 'a');
  EXPECT_EQ(serial::UartInputFree(1), 1);
  Arrive(1, "XY");
  EXPECT_EQ(serial::UartInputFree(1), 0);
  // One place was free, so X got in and Y was dropped: 2047 bytes of the burst and the X make up
  // the full 2048.
  std::string expected = burst.substr(1, 2047) + "X";
  EXPECT_EQ(ReadAll(1), expected);
  EXPECT_EQ(port.Status & PortStatus::InputEmpty, PortStatus::InputEmpty);
}

TEST_F(UartDriver, ReadingAnEmptyRingGivesZeroAndChangesNothing) {
  Open(1);
  Arrive(1, "q");
  EXPECT_EQ(serial::UartReadByte(1), 'q');
  // A copy, not a reference: it must keep the state from before the second read for the comparison
  // below.
  const serial::UartPort before = *serial::UartPortRecord(1);
  EXPECT_EQ(serial::UartReadByte(1), 0);
  const serial::UartPort& after = *serial::UartPortRecord(1);
  EXPECT_EQ(after.Receive.Head, before.Receive.Head);
  EXPECT_EQ(after.Receive.Tail, before.Receive.Tail);
  EXPECT_EQ(after.Status, before.Status);
}

TEST_F(UartDriver, AnIrqOnTheSlaveHooksVector72AndAcknowledgesBothControllers) {
  // Has to be set before Open, which picks the vector, the controller and the mask bit from it.
  serial::UartPortRecord(1)->Irq = 10;
  // COM1's UART raises IRQ 4; the test stands in for a card wired to IRQ 10.
  Out(platform::MasterPicMask, 0xFF);
  Out(platform::SlavePicMask, 0xFF);
  PlaceSentinel(0x72);
  Open(1);
  EXPECT_EQ(In(platform::MasterPicMask), 0xFB);
  EXPECT_EQ(In(platform::SlavePicMask), 0xFB);
  EXPECT_TRUE(serial::Uart.IrqOnSlave);
  EXPECT_TRUE(serial::Uart.SlaveHooked);
  EXPECT_EQ(SentinelCallsOf(0x72), 0) << "the driver's handler is on the vector";
  lines[1]->Type("z");
  platform::ComUart(1)->Service();  // RBR holds 'z'
  // The line is raised, delivered and lowered by hand. The UART's own IRQ 4 is still masked at the
  // master, so only this way can the driver's handler run and fetch the byte.
  platform::SetIrqLine(10, true);
  platform::DeliverHardwareInterrupts();
  platform::SetIrqLine(10, false);
  EXPECT_EQ(serial::UartReadByte(1), 'z');
  // A controller keeps a request in service until it gets its end of interrupt, so zero in both
  // shows that each was acknowledged.
  EXPECT_EQ(platform::MasterController.InService(), 0);
  EXPECT_EQ(platform::SlaveController.InService(), 0);
  serial::UartClose(1);
  EXPECT_EQ(In(platform::SlavePicMask), 0xFF);
  EXPECT_EQ(In(platform::MasterPicMask), 0xFB) << "the cascade line stays open";
  EXPECT_EQ(SentinelCallsOf(0x72), 1) << "the vector found at open is back";
}

TEST_F(UartDriver, Irq4HooksVector0CAndCloseMasksItAndPutsTheVectorBack) {
  // 0xB8 has bit 4 set, so IRQ 4 starts out masked. Opening clears only that bit, which gives
  // 0xA8, and closing sets it again; the other bits belong to others and must not change.
  Out(platform::MasterPicMask, 0xB8);
  PlaceSentinel(0x0C);
  Open(1);
  EXPECT_EQ(In(platform::MasterPicMask), 0xA8);
  EXPECT_FALSE(serial::Uart.SlaveHooked);
  EXPECT_EQ(SentinelCallsOf(0x0C), 0);
  Arrive(1, "hi");
  EXPECT_EQ(ReadAll(1), "hi");
  EXPECT_EQ(platform::MasterController.InService(), 0);
  serial::UartClose(1);
  EXPECT_EQ(In(platform::MasterPicMask), 0xB8);
  EXPECT_EQ(SentinelCallsOf(0x0C), 1);
}

// Both ports use IRQ 4, so the vector and mask bit 0x10 have to last until the second port is
// closed. Otherwise COM1 would stop receiving as soon as COM3 closes.
TEST_F(UartDriver, ClosingOneOfTwoPortsOnAnIrqLeavesTheVectorAndTheMask) {
  PlaceSentinel(0x0C);
  Open(1);
  Open(3);
  serial::UartClose(3);
  EXPECT_EQ(In(platform::MasterPicMask) & 0x10, 0);
  EXPECT_EQ(SentinelCallsOf(0x0C), 0);
  Arrive(1, "still");
  EXPECT_EQ(ReadAll(1), "still");
  serial::UartClose(1);
  EXPECT_EQ(In(platform::MasterPicMask) & 0x10, 0x10);
  EXPECT_EQ(SentinelCallsOf(0x0C), 1);
}

TEST_F(UartDriver, CloseWritesBackTheIerFoundAtOpenAndLeavesMcr) {
  Out(0x3F8 + Ier, 0x08);
  Open(1);
  // The driver adds 0x05, received data and line status, to the 0x08 already there.
  EXPECT_EQ(In(0x3F8 + Ier), 0x0D);
  serial::UartClose(1);
  EXPECT_EQ(In(0x3F8 + Ier), 0x08);
  EXPECT_EQ(In(0x3F8 + Mcr), 0x0B);
  EXPECT_FALSE(serial::UartPortRecord(1)->Open);
  EXPECT_FALSE(serial::UartOpen(5, 2048, 2048));
  EXPECT_FALSE(serial::UartOpen(2, 0, 2048)) << "a ring of no bytes";
  EXPECT_TRUE(serial::UartOpen(1, 2048, 2048)) << "a closed port opens again";
  EXPECT_FALSE(serial::UartOpen(1, 2048, 2048)) << "an open one does not";
}

TEST_F(UartDriver, AnIrqPastFifteenHooksNothingAndThePortHearsNothing) {
  serial::UartPortRecord(1)->Irq = 20;
  // Read before opening, so the test compares with what was there and assumes no particular masks.
  const std::uint8_t masks[2] = {In(platform::MasterPicMask), In(platform::SlavePicMask)};
  Open(1);
  EXPECT_EQ(In(platform::MasterPicMask), masks[0]);
  EXPECT_EQ(In(platform::SlavePicMask), masks[1]);
  for (const auto& saved : serial::Uart.SavedVectors) EXPECT_FALSE(saved.has_value());
  Arrive(1, "lost");
  // No handler was hooked, so nothing moves the bytes into the ring, which stays wholly free. The
  // carrier is read straight from the UART and needs no interrupt.
  EXPECT_EQ(serial::UartInputFree(1), 2048);
  EXPECT_TRUE(serial::UartCarrier(1));
  serial::UartClose(1);
  EXPECT_EQ(In(platform::MasterPicMask), masks[0]);
}

// A UART with its FIFO on sets the top two bits of interrupt identification, so "nothing pending"
// reads as 0xC1 instead of 0x01. A handler that compared the whole byte with 1 would never see the
// end.
TEST_F(UartDriver, FifoIdentificationBitsDoNotMakeTheHandlerLoop) {
  platform::ComUart(1)->ReportFifoBits(true);
  Open(1);
  Arrive(1, "fifo");
  EXPECT_EQ(ReadAll(1), "fifo");
  for (char byte : std::string("out")) serial::UartWriteByte(1, static_cast<std::uint8_t>(byte));
  EXPECT_EQ(lines[1]->Sent, "out");
}

TEST_F(UartDriver, WrittenBytesLeaveThroughTheHandlerAndDrainReturnsWhenAllAreOut) {
  Open(1);
  serial::UartDrainOutput(1);  // nothing queued, transmit interrupt off: returns at once
  for (char byte : std::string("hello")) serial::UartWriteByte(1, static_cast<std::uint8_t>(byte));
  const serial::UartPort& port = *serial::UartPortRecord(1);
  EXPECT_EQ(lines[1]->Sent, "hello");
  EXPECT_NE(port.Status & PortStatus::OutputEmpty, 0);
  EXPECT_EQ(In(0x3F8 + Ier) & 0x02, 0) << "the handler turned the transmit interrupt off";
  serial::UartDrainOutput(1);
  // A line that takes nothing keeps THR busy; the ring holds what follows.
  lines[1]->Room = 0;
  for (char byte : std::string("abc")) serial::UartWriteByte(1, static_cast<std::uint8_t>(byte));
  EXPECT_TRUE(serial::UartTransmitterBusy(1));
  EXPECT_EQ(port.Status & PortStatus::OutputEmpty, 0);
  // Room has to come back before the drain, which waits until everything queued has left.
  lines[1]->Room = platform::MemoryChannel::Unlimited;
  serial::UartDrainOutput(1);
  // Sent keeps growing over the whole test, so the first word is still in front.
  EXPECT_EQ(lines[1]->Sent, "helloabc");
  EXPECT_FALSE(serial::UartTransmitterBusy(1));
}

TEST_F(UartDriver, RegisterTestsReadTheUartAndAnEmptyBusHasNoCarrier) {
  EXPECT_TRUE(serial::UartCarrier(1)) << "read without the port being open";
  EXPECT_FALSE(serial::UartCtsLow(1));
  lines[1]->ClearToSendUp = false;
  EXPECT_TRUE(serial::UartCtsLow(1));
  lines[1]->CarrierUp = false;
  EXPECT_FALSE(serial::UartCarrier(1));
  // On a PC an address nobody answers normally reads as all ones, in which the carrier bit looks
  // set. All three register tests must still give false here.
  serial::UartPortRecord(2)->Base = 0x200;  // no UART answers there
  EXPECT_FALSE(serial::UartCarrier(2));
  EXPECT_FALSE(serial::UartCtsLow(2));
  EXPECT_FALSE(serial::UartTransmitterBusy(2));
  EXPECT_FALSE(serial::UartCarrier(0));
  EXPECT_FALSE(serial::UartCarrier(5));
  // Opening succeeds although no UART answers, so the drain below has a queued byte that can never
  // go out.
  ASSERT_TRUE(serial::UartOpen(2, 2048, 2048));
  serial::UartWriteByte(2, 'x');
  serial::UartDrainOutput(2);  // the byte never leaves; without a carrier the wait ends
  EXPECT_EQ(serial::UartInputFree(2), 2048);
}

TEST_F(UartDriver, PurgeEmptiesTheSelectedRing) {
  Open(1);
  Arrive(1, "abc");
  serial::UartPurge(1, 'x');
  // An unknown letter purges nothing and o touches only the output ring, so the three received
  // bytes still count: 2048 - 3 is 2045. Only i frees them.
  EXPECT_EQ(serial::UartInputFree(1), 2045);
  serial::UartPurge(1, 'o');
  EXPECT_EQ(serial::UartInputFree(1), 2045);
  serial::UartPurge(1, 'i');
  EXPECT_EQ(serial::UartInputFree(1), 2048);
  // The whole status is compared, so no flag other than the two for empty rings may be left over.
  EXPECT_EQ(serial::UartPortRecord(1)->Status, PortStatus::InputEmpty | PortStatus::OutputEmpty);
}

}  // namespace
