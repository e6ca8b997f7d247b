// The port interface at the register level: on the FOSSIL path every call it makes to
// interrupt 14h is recorded and answered by a scripted driver; on the internal path it drives
// the modelled UART of a channel in memory.

#include "serial/port.h"

#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/line/memory_channel.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"
#include "serial/uart_driver.h"

namespace {

// The registers as they were when the interrupt was called. BX and DX are kept so that the tests
// can check the arguments and the port number, which counts from 0.
struct FossilCall {
  std::uint8_t Function = 0;
  std::uint8_t AL = 0;
  std::uint16_t BX = 0;
  std::uint16_t DX = 0;
};

class PortOnFossil : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    serial::PortUseFossil();
    platform::SetInterruptService(0x14, [this](platform::Registers& registers) {
      // The call is recorded before the switch, because an answer in AX overwrites both the
      // function number in AH and the argument in AL.
      calls.push_back({registers.AH(), registers.AL(), registers.BX, registers.DX});
      switch (registers.AH()) {
        case 0x02:
          registers.AX = received;
          break;
        case 0x03:
          registers.AX = status;
          break;
        case 0x04:
          registers.AX = init_answer;
          break;
        // Functions without a scripted answer return with the registers as they came; the tests
        // look only at the fact that they were called.
        default:
          break;
      }
    });
  }
  std::vector<std::uint8_t> Functions() const {
    std::vector<std::uint8_t> functions;
    for (const FossilCall& call : calls) functions.push_back(call.Function);
    return functions;
  }

  std::vector<FossilCall> calls;
  std::uint16_t status = 0x0008;
  std::uint16_t received = 0;
  // This is the signature with which a FOSSIL driver answers a successful initialisation. Tests
  // change it to play a port without a driver.
  std::uint16_t init_answer = 0x1954;
};

TEST_F(PortOnFossil, SetBaudSendsTheLineCodeOfTheRate) {
  // The top three bits of the code choose the rate and the low five, 00011, mean 8 data bits, no
  // parity and 1 stop bit: 9600 is 111 00011, or 0xE3. Three bits give only eight rates, so 57600,
  // 76800 and 115200 send the codes of 300, 600 and 1200. A rate outside the table, even 0 or -1,
  // sends the code of 19200.
  const struct {
    std::int32_t Rate;
    std::uint8_t Code;
  } cases[] = {{300, 0x43},    {600, 0x63},   {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3},
               {9600, 0xE3},   {19200, 0x03}, {38400, 0x23}, {57600, 0x43}, {76800, 0x63},
               {115200, 0x83}, {14400, 0x03}, {28800, 0x03}, {0, 0x03},     {-1, 0x03}};
  serial::PortOpen(3);
  for (const auto& c : cases) {
    // Clearing the list in each round leaves exactly the one call made by PortSetBaud, without
    // those of the opening.
    calls.clear();
    serial::PortSetBaud(c.Rate);
    ASSERT_EQ(calls.size(), 1u) << c.Rate;
    EXPECT_EQ(calls[0].Function, 0x00) << c.Rate;
    EXPECT_EQ(calls[0].AL, c.Code) << c.Rate;
    EXPECT_EQ(calls[0].DX, 2) << c.Rate;
  }
}

TEST_F(PortOnFossil, OpenDeinitialisesThenInitialisesAndChecksTheSignature) {
  serial::PortOpen(1);
  EXPECT_EQ(Functions(), (std::vector<std::uint8_t>{0x05, 0x04}));
  EXPECT_EQ(calls[1].BX, 0);
  EXPECT_EQ(calls[0].DX, 0);
  EXPECT_EQ(calls[1].DX, 0);
  EXPECT_TRUE(serial::Port.PortOpened);
  // PortNumber counts from 1 as the caller gave it, while FossilPort counts from 0 and is what
  // goes into DX.
  EXPECT_EQ(serial::Port.PortNumber, 1);
  EXPECT_EQ(serial::Port.FossilPort, 0);

  // Nothing at all, one less than the signature, and the signature with its bytes exchanged: only
  // the full 16-bit value may count. The port was open before the loop, so a failed opening must
  // also clear PortOpened.
  for (std::uint16_t answer : {0x0000, 0x1953, 0x5419}) {
    init_answer = answer;
    calls.clear();
    serial::PortOpen(2);
    EXPECT_EQ(Functions(), (std::vector<std::uint8_t>{0x05, 0x04}));
    EXPECT_FALSE(serial::Port.PortOpened) << answer;
  }
}

TEST_F(PortOnFossil, PresetFossilIsOnlyPurgedAndKeepsItsSpeed) {
  serial::Port.FossilPreset = true;
  init_answer = 0;  // would fail an initialisation: none may happen
  serial::PortOpen(2);
  // These two calls purge the output and the input. Neither function 04 nor 05 may appear, since
  // they would disturb a driver that was set up beforehand.
  EXPECT_EQ(Functions(), (std::vector<std::uint8_t>{0x09, 0x0A}));
  EXPECT_EQ(calls[0].DX, 1);
  EXPECT_EQ(calls[1].DX, 1);
  EXPECT_TRUE(serial::Port.PortOpened);
  calls.clear();
  serial::PortSetBaud(57600);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PortOnFossil, ReceiveAsksTheStatusFirstAndReadsOnlyWhenDataIsReady) {
  serial::PortOpen(4);
  calls.clear();
  status = 0x6088;  // carrier, nothing received
  // A byte lies ready in the script even while the status denies it. A read made without heeding
  // the status would return A instead of 0.
  received = 0x0041;
  EXPECT_EQ(serial::PortReceiveByte(), 0);
  EXPECT_EQ(Functions(), (std::vector<std::uint8_t>{0x03}));
  EXPECT_EQ(calls[0].DX, 3);

  calls.clear();
  // This differs from the status above only in bit 0x0100, which says that received data is
  // waiting.
  status = 0x6188;
  EXPECT_EQ(serial::PortReceiveByte(), 'A');
  EXPECT_EQ(Functions(), (std::vector<std::uint8_t>{0x03, 0x02}));
}

TEST_F(PortOnFossil, StatusBitsAnswerByteWaitingAndCarrier) {
  serial::PortOpen(1);
  // Bit 0x0100 means a byte is waiting and bit 0x0080 that the carrier is up. The last case,
  // 0xFE7F, has every bit set except these two, so no other bit may influence the answers.
  const struct {
    std::uint16_t Status;
    bool Waiting;
    bool Carrier;
  } cases[] = {{0x0008, false, false},
               {0x0188, true, true},
               {0x0108, true, false},
               {0x6080, false, true},
               {0xFE7F, false, false}};
  for (const auto& c : cases) {
    status = c.Status;
    EXPECT_EQ(serial::PortByteWaiting(), c.Waiting) << std::hex << c.Status;
    EXPECT_EQ(serial::PortCarrier(), c.Carrier) << std::hex << c.Status;
  }
}

TEST_F(PortOnFossil, SendFlushAndCloseUseTheOpenedPort) {
  serial::PortOpen(2);
  calls.clear();
  serial::PortSendByte(0xFF);
  serial::PortFlushOutput();
  serial::PortClose(7);  // the argument is not used on this path
  // The list is asserted rather than expected because the next lines index into it.
  ASSERT_EQ(Functions(), (std::vector<std::uint8_t>{0x01, 0x08, 0x05}));
  EXPECT_EQ(calls[0].AL, 0xFF);
  for (const FossilCall& call : calls) EXPECT_EQ(call.DX, 1);
}

// Inside these tests the plain name means the fixture, so the record of addresses has to be
// written with its namespace.
class PortAddresses : public unit_test::HostFixture {};

TEST_F(PortAddresses, DefaultsAreTheBuiltInTableAndSetAddressesKeepsTheGivenOne) {
  serial::PortAddresses addresses;
  // A value that is wrong on purpose, to show that the call really fills in the table.
  addresses.Base[0] = 0;
  serial::PortGetDefaultAddresses(addresses);
  EXPECT_EQ(std::vector<std::uint16_t>(addresses.Base, addresses.Base + 4),
            (std::vector<std::uint16_t>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(std::vector<std::uint8_t>(addresses.Irq, addresses.Irq + 4),
            (std::vector<std::uint8_t>{4, 3, 4, 3}));
  // Place 2 of the table is port 3, since the arrays count from 0 and UartPortRecord from 1.
  addresses.Base[2] = 0x3E0;
  addresses.Irq[2] = 5;
  serial::PortSetAddresses(addresses);
  EXPECT_EQ(serial::UartPortRecord(3)->Base, 0x3E0);
  EXPECT_EQ(serial::UartPortRecord(3)->Irq, 5);
  EXPECT_EQ(serial::UartPortRecord(1)->Base, 0x3F8);
}

}  // namespace

namespace {

// A caller's line for the internal path whose carrier holds for a number of looks, with CTS
// held off throughout.
class CtsHeldOff final : public platform::Channel {
 public:
  explicit CtsHeldOff(int carrier_looks) : carrier_looks_(carrier_looks) {}
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool ByteWaiting() override { return false; }
  // Every byte offered is accepted and counted, so a count of 0 at the end proves that the sender
  // held back and not that the line refused.
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    sent += bytes.size();
    return bytes.size();
  }
  bool Carrier() override {
    ++looks;
    // The look is counted first, so with 20 looks allowed the 21st is the first to find the
    // carrier gone.
    return looks <= carrier_looks_;
  }
  bool ClearToSend() override { return false; }
  int looks = 0;
  std::size_t sent = 0;

 private:
  int carrier_looks_ = 0;
};

class PortInternal : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    serial::PortAddresses defaults;
    serial::PortGetDefaultAddresses(defaults);
    // Each test starts from the built-in addresses, whatever an earlier PortSetAddresses may have
    // put in their place.
    serial::PortSetAddresses(defaults);
  }
  platform::MemoryChannel* MemoryLine(int port) {
    auto channel = std::make_unique<platform::MemoryChannel>();
    // The pointer is taken before the move, after which the local unique_ptr is empty. It can be
    // used only as long as the channel stays installed on that port.
    platform::MemoryChannel* line = channel.get();
    platform::SetComChannel(port, std::move(channel));
    return line;
  }
  static void OpenAt38400(std::uint8_t port) {
    serial::PortOpen(port);
    serial::PortSetBaud(38400);
  }
};

// The body given to RunProgram captures nothing, so it reports back through a variable outside the
// test. It is set to false before the run and stays so if the program ends inside PortSendByte.
bool returned_from_send = false;

TEST_F(PortInternal, SendWaitsWhileCtsIsOffAndALostCarrierEndsTheProgramWithCodeZero) {
  auto owned = std::make_unique<CtsHeldOff>(20);
  CtsHeldOff* line = owned.get();
  platform::SetComChannel(1, std::move(owned));
  OpenAt38400(1);
  ASSERT_TRUE(serial::Port.PortOpened);
  returned_from_send = false;
  int exit_code = platform::RunProgram([] {
    serial::PortSendByte('x');
    returned_from_send = true;
  });
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(returned_from_send);
  // More than 20 looks means that the send kept checking the carrier while CTS was off, and gave
  // up only when the carrier was lost.
  EXPECT_GT(line->looks, 20) << "it waited for as long as the carrier held";
  EXPECT_EQ(line->sent, 0u);
}

TEST_F(PortInternal, SendByteWaitingAndReceiveGoThroughTheUart) {
  platform::MemoryChannel* line = MemoryLine(2);
  OpenAt38400(2);
  ASSERT_TRUE(serial::Port.PortOpened);
  EXPECT_TRUE(serial::PortCarrier());
  using Setting = platform::MemoryChannel::LineSetting;
  EXPECT_EQ(line->Lines, (std::vector<Setting>{{38400, 8, 'N', 1}}));
  for (char byte : std::string("ok\xFF", 3)) serial::PortSendByte(static_cast<std::uint8_t>(byte));
  // The flush comes before the comparison, so that the result does not depend on how many bytes
  // had already left by then.
  serial::PortFlushOutput();
  EXPECT_EQ(line->Sent, std::string("ok\xFF", 3));
  EXPECT_FALSE(serial::PortByteWaiting());
  // The length is given because a plain literal would end at the NUL and type nothing.
  line->Type(std::string("\0", 1));
  // The typed bytes reach the receive ring only when the UARTs are serviced, so the test does this
  // itself before it asks.
  platform::ServiceComUarts();
  EXPECT_TRUE(serial::PortByteWaiting()) << "exactly one byte held, a NUL";
  // A received NUL and an empty port both give 0; only PortByteWaiting tells them apart, which is
  // why it is asked before and after.
  EXPECT_EQ(serial::PortReceiveByte(), 0);
  EXPECT_FALSE(serial::PortByteWaiting());
  // 2048 bytes use up the whole ring, leaving 0 free. A full ring must still report a byte waiting
  // and not look like an empty one.
  line->Type(std::string(2048, 'k'));
  platform::ServiceComUarts();
  EXPECT_TRUE(serial::PortByteWaiting()) << "the ring completely full";
  EXPECT_EQ(serial::UartInputFree(2), 0);
  line->CarrierUp = false;
  EXPECT_FALSE(serial::PortCarrier());
}

TEST_F(PortInternal, OpenClosesThePortOpenedBefore) {
  MemoryLine(1);
  MemoryLine(2);
  OpenAt38400(1);
  OpenAt38400(2);
  EXPECT_FALSE(serial::UartPortRecord(1)->Open);
  EXPECT_TRUE(serial::UartPortRecord(2)->Open);
  // The mask 0x18 picks IRQ 3 and IRQ 4, and a set bit means masked. The result 0x10 says that IRQ
  // 4 of port 1 is off while IRQ 3 of port 2 is still let through.
  EXPECT_EQ(platform::In(platform::MasterPicMask) & 0x18, 0x10) << "IRQ 4 masked again";
  serial::PortClose(2);
  EXPECT_FALSE(serial::UartPortRecord(2)->Open);
}

TEST_F(PortInternal, APortOutsideOneToFourOpensNotAndDoesNothing) {
  // The helper also sets the speed, so PortSetBaud is tried on a port that did not open. It and
  // the calls that follow must come back without waiting for a UART that is not there.
  OpenAt38400(5);
  EXPECT_FALSE(serial::Port.PortOpened);
  serial::PortSendByte('x');
  serial::PortFlushOutput();
  EXPECT_FALSE(serial::PortByteWaiting());
  EXPECT_FALSE(serial::PortCarrier());
  EXPECT_EQ(serial::PortReceiveByte(), 0);
  serial::PortClose(5);
}

}  // namespace
