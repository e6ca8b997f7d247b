// The modelled serial hardware at the register level: the 8250 UARTs of COM1 to COM4 on their
// host channels, the two 8259 controllers, the interrupt flag and the empty bus.

#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "platform/host/line/memory_channel.h"
#include "platform/pc/interrupt_flag.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

namespace {

using platform::In;
using platform::Out;

constexpr std::uint16_t Com1 = 0x3F8;
// Offsets from a port's base address. While bit 7 of LCR (DLAB) is set, offsets 0 and 1 reach the
// divisor latch instead of the data register and IER.
constexpr std::uint16_t Ier = 1, Iir = 2, Lcr = 3, Mcr = 4, Lsr = 5, Msr = 6;

class SerialHardware : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    auto channel = std::make_unique<platform::MemoryChannel>();
    // Taken before the move, after which `channel` is empty. The tests steer the line through this
    // pointer, so it must not be used once COM1 has been given another channel.
    line = channel.get();
    platform::SetComChannel(1, std::move(channel));
  }
  // COM1 raising IRQ 4 on received data, unmasked, with a handler that records each entry
  // and reads RBR only when `serve` is set.
  void HookCom1(bool acknowledge) {
    // Vector 0x0C is IRQ 4 on the master controller (8 + 4). Each entry reads RBR; `acknowledge`
    // only decides whether the handler also sends the end of interrupt. Without it IRQ 4 stays in
    // service and the next byte is held back until the test sends the EOI itself.
    platform::SetInterruptService(0x0C, [this, acknowledge](platform::Registers&) {
      entries.push_back(platform::InterruptsEnabled());
      received.push_back(static_cast<char>(In(Com1)));
      if (acknowledge) Out(platform::MasterPicCommand, platform::NonSpecificEoi);
    });
    // The handler is in place before any source is enabled, and the controller's mask is opened
    // last: a byte already waiting in RBR is delivered during that write. MCR 0x0B sets DTR, RTS
    // and OUT2, and clearing mask bit 0x10 opens IRQ 4.
    Out(Com1 + Ier, 0x01);
    Out(Com1 + Mcr, 0x0B);
    Out(platform::MasterPicMask, In(platform::MasterPicMask) & ~0x10);
  }

  platform::MemoryChannel* line = nullptr;
  std::vector<bool> entries;  // the interrupt flag as each handler entry found it
  std::string received;
};

TEST_F(SerialHardware, AnAddressWithNoDeviceReadsFFAndIgnoresWrites) {
  // Addresses around the COM ports' register blocks; 0x2FF + 1 is the first one after COM2's.
  for (std::uint16_t address : {0x000, 0x200, 0x2F0, 0x3F0, 0x3E0, 0x2FF + 1}) {
    Out(address, 0x12);
    EXPECT_EQ(In(address), 0xFF) << std::hex << address;
  }
  EXPECT_EQ(In(0x2F8 + 7), 0x00) << "COM2's scratch register answers";
}

TEST_F(SerialHardware, IirNamesTheCauseOfHighestPriorityAndReadingClearsEachInTurn) {
  EXPECT_EQ(In(Com1 + Iir), 0x01);
  // If the change stayed unread, the second IIR read below would give 0x00, modem status, instead
  // of 0x01, nothing pending.
  In(Com1 + Msr);  // the carrier's arrival is a change, read away here
  Out(Com1 + Ier, 0x0F);
  EXPECT_EQ(In(Com1 + Iir), 0x02) << "enabling the transmit interrupt with THR empty";
  EXPECT_EQ(In(Com1 + Iir), 0x01) << "reading IIR cleared it";
  platform::Uart8250& uart = *platform::ComUart(1);
  uart.Receive('a');
  uart.Receive('b');  // before 'a' was read: an overrun, and 'a' is lost
  line->CarrierUp = false;
  platform::ServiceComUarts();  // the event loop's wake sees the line change
  // The causes from the highest priority down are 0x06 line status, 0x04 received data, 0x02 THR
  // empty and 0x00 modem status. Each goes away with its own read: LSR removes the overrun, RBR
  // the data and MSR the line changes, so the order of the reads below matters.
  EXPECT_EQ(In(Com1 + Iir), 0x06);
  EXPECT_EQ(In(Com1 + Lsr) & 0x03, 0x03);
  EXPECT_EQ(In(Com1 + Iir), 0x04);
  EXPECT_EQ(In(Com1), 'b');
  EXPECT_EQ(In(Com1 + Lsr) & 0x03, 0x00);
  EXPECT_EQ(In(Com1 + Iir), 0x00) << "the carrier went";
  EXPECT_EQ(In(Com1 + Msr), 0x0B) << "DCD, DSR and CTS off, their change bits set";
  EXPECT_EQ(In(Com1 + Iir), 0x01);
  uart.ReportFifoBits(true);
  // The two FIFO bits, 0xC0, are added to 0x01 for nothing pending.
  EXPECT_EQ(In(Com1 + Iir), 0xC1);
}

TEST_F(SerialHardware, ModemLinesFollowTheChannel) {
  // The high half holds the line states: DCD 0x80, DSR 0x20, CTS 0x10. The low half holds the
  // changes since the last read, which clears them, so the second read gives 0xB0 alone.
  EXPECT_EQ(In(Com1 + Msr), 0xB0 | 0x0B) << "CTS, DSR and DCD came up";
  EXPECT_EQ(In(Com1 + Msr), 0xB0);
  line->ClearToSendUp = false;
  EXPECT_EQ(In(Com1 + Msr), 0xA1);
  platform::SetComChannel(1, nullptr);  // a line that leads nowhere
  // Only DSR (0x02) and DCD (0x08) are reported as changed, because CTS was already down.
  EXPECT_EQ(In(Com1 + Msr), 0x0A);
}

TEST_F(SerialHardware, DivisorAndLineControlSetTheChannelsLine) {
  // The channel's line is set when DLAB is cleared again, not at each register write, so half a
  // divisor never reaches it. Divisor 7 gives 115200 / 7 = 16457 in whole numbers.
  Out(Com1 + Lcr, 0x80);
  Out(Com1, 0x07);
  Out(Com1 + 1, 0x00);
  EXPECT_EQ(In(Com1), 0x07) << "DLL reads back with DLAB";
  Out(Com1 + Lcr, 0x1E);  // even parity, 2 stop bits, 7 data bits
  Out(Com1 + Lcr, 0x80 | 0x1E);
  Out(Com1 + Lcr, 0x1E);  // nothing changed: not set again
  // 0x2B is 8 data bits, 1 stop bit and parity held at mark. The high divisor byte is still 0 from
  // before, so writing 1 to the low byte is enough for 115200.
  Out(Com1 + Lcr, 0x80 | 0x2B);
  Out(Com1, 0x01);
  Out(Com1 + Lcr, 0x2B);
  using Setting = platform::MemoryChannel::LineSetting;
  EXPECT_EQ(line->Lines, (std::vector<Setting>{{115200 / 7, 7, 'E', 2}, {115200, 8, 'M', 1}}));
}

TEST_F(SerialHardware, AChannelThatTakesNothingKeepsTheHoldingRegisterBusy) {
  // With no room in the channel, the written byte stays in the holding register. Bits 0x20 and
  // 0x40 of LSR, holding register empty and transmitter empty, both stay clear until it has gone.
  line->Room = 0;
  Out(Com1, 'x');
  EXPECT_EQ(In(Com1 + Lsr) & 0x60, 0x00);
  platform::ServiceComUarts();
  EXPECT_EQ(In(Com1 + Lsr) & 0x60, 0x00);
  line->Room = platform::MemoryChannel::Unlimited;
  EXPECT_EQ(In(Com1 + Lsr) & 0x60, 0x60) << "a look at LSR offers the byte again";
  EXPECT_EQ(line->Sent, "x");
}

TEST_F(SerialHardware, AByteReachesRbrOnlyWhenItIsFreeSoABurstLosesNothing) {
  line->Type("abc");
  platform::ServiceComUarts();
  EXPECT_EQ(line->Incoming.size(), 3u) << "a UART the program never touched leaves its line";
  // This read is the program's first touch of the UART; from here on ServiceComUarts takes bytes
  // off the line for it.
  In(Com1 + Lsr);
  platform::ServiceComUarts();  // not enabled at the controller yet: RBR holds 'a'
  EXPECT_EQ(In(Com1 + Lsr) & 0x03, 0x01);
  EXPECT_EQ(line->Incoming.size(), 2u);
  HookCom1(true);
  EXPECT_EQ(received, "a") << "delivered as soon as the line was unmasked";
  // One call delivers both remaining bytes: the handler's read frees RBR and its EOI frees IRQ 4,
  // so 'c' can follow 'b'.
  platform::ServiceComUarts();
  EXPECT_EQ(received, "abc");
  EXPECT_EQ(entries, (std::vector<bool>{false, false, false})) << "handlers run with IF clear";
}

TEST_F(SerialHardware, DeliveryWaitsForTheFlagOut2TheMaskAndTheEndOfInterrupt) {
  HookCom1(false);
  platform::Uart8250& uart = *platform::ComUart(1);
  platform::DisableInterrupts();
  uart.Receive('a');
  // The request is put to the controller and delivery is asked for, so the cleared interrupt flag
  // is the only thing holding the byte back. EnableInterrupts then delivers it without a further
  // call.
  platform::RefreshUartIrqLines();
  platform::DeliverHardwareInterrupts();
  EXPECT_EQ(received, "");
  platform::EnableInterrupts();
  EXPECT_EQ(received, "a");
  EXPECT_EQ(platform::MasterController.InService(), 0x10);
  line->Type("b");
  platform::ServiceComUarts();
  EXPECT_EQ(received, "a") << "held by the in-service bit";
  Out(platform::MasterPicCommand, platform::NonSpecificEoi);
  EXPECT_EQ(received, "ab") << "the request latched meanwhile comes after the EOI";
  // Ends the interrupt of 'b', so that OUT2 alone can hold 'c' back. The EOI after 'c' does the
  // same for the mask and 'd'.
  Out(platform::MasterPicCommand, platform::NonSpecificEoi);
  Out(Com1 + Mcr, 0x03);  // OUT2 off: the UART's line never reaches the controller
  line->Type("c");
  platform::ServiceComUarts();
  EXPECT_EQ(received, "ab");
  Out(Com1 + Mcr, 0x0B);
  EXPECT_EQ(received, "abc");
  Out(platform::MasterPicCommand, platform::NonSpecificEoi);
  Out(platform::MasterPicMask, 0xFF);
  line->Type("d");
  platform::ServiceComUarts();
  EXPECT_EQ(received, "abc");
}

class InterruptControllers : public unit_test::HostFixture {};

TEST_F(InterruptControllers, TheSlaveReachesTheProcessorThroughMasterLineTwo) {
  std::vector<std::uint8_t> vectors;
  for (std::uint8_t vector : {0x72, 0x0A}) {
    platform::SetInterruptService(
        vector, [&vectors, vector](platform::Registers&) { vectors.push_back(vector); });
  }
  // 0xFB opens bit 2 alone: IRQ 10 on the slave here, the cascade line on the master below.
  Out(platform::SlavePicMask, 0xFB);
  platform::SetIrqLine(10, true);
  platform::DeliverHardwareInterrupts();
  EXPECT_TRUE(vectors.empty()) << "the cascade line is masked";
  Out(platform::MasterPicMask, 0xFB);
  EXPECT_EQ(vectors, (std::vector<std::uint8_t>{0x72}));
  EXPECT_EQ(platform::MasterController.InService(), 0x04);
  EXPECT_EQ(platform::SlaveController.InService(), 0x04);
  // Both controllers marked the interrupt as in service, so each needs its own EOI.
  Out(platform::SlavePicCommand, platform::NonSpecificEoi);
  Out(platform::MasterPicCommand, platform::NonSpecificEoi);
  EXPECT_EQ(platform::MasterController.InService(), 0x00);
  EXPECT_EQ(platform::SlaveController.InService(), 0x00);
  platform::SetIrqLine(10, true);  // still high: no new edge
  platform::DeliverHardwareInterrupts();
  EXPECT_EQ(vectors.size(), 1u);
}

}  // namespace
