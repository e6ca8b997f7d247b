// The FOSSIL service (interrupt 14h) over host channels, called with registers as a DOS
// program would.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/line/channel.h"
#include "platform/host/line/fd_channel.h"
#include "platform/host/line/memory_channel.h"
#include "platform/host/loop/event_loop.h"
#include "platform/pc/fossil_service.h"

namespace {

// A memory channel that also counts drains and drops what was sent on a purge.
class RecordingChannel final : public platform::Channel {
 public:
  std::size_t Read(std::span<std::uint8_t> buffer) override { return line.Read(buffer); }
  bool ByteWaiting() override { return line.ByteWaiting(); }
  std::size_t Write(std::span<const std::uint8_t> bytes) override { return line.Write(bytes); }
  void Drain(platform::WaitClock::time_point) override { ++drains; }
  void PurgeOutput() override { line.Sent.clear(); }
  bool Carrier() override { return line.Carrier(); }
  void SetLine(std::int32_t rate_bps, int data_bits, char parity, int stop_bits) override {
    line.SetLine(rate_bps, data_bits, parity, stop_bits);
  }

  platform::MemoryChannel line;
  int drains = 0;
};

class FossilService : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<RecordingChannel>();
    com2 = owned.get();
    platform::SetComChannel(2, std::move(owned));
    platform::SetComChannel(3, nullptr);  // a port that leads nowhere
  }
  platform::Registers Call(std::uint8_t function, std::uint16_t dx, std::uint8_t al = 0) {
    platform::Registers registers;
    registers.SetAH(function);
    registers.SetAL(al);
    registers.DX = dx;
    platform::Intr(0x14, registers);
    return registers;
  }

  RecordingChannel* com2 = nullptr;
};

TEST_F(FossilService, InitialiseAnswersTheSignatureOnlyForAPortThatOpens) {
  platform::Registers answered = Call(0x04, 1);
  EXPECT_EQ(answered.AX, 0x1954);
  EXPECT_GE(answered.BL(), 0x0A);  // the highest function offered
  EXPECT_EQ(Call(0x04, 2).AX, 0x0400);
  EXPECT_EQ(Call(0x04, 0xFFFF).AX, 0x0400);
}

TEST_F(FossilService, StatusShowsDataCarrierAndTheBitAlwaysSet) {
  EXPECT_EQ(Call(0x03, 1).AX, 0x6088);
  com2->line.Type("k");
  EXPECT_EQ(Call(0x03, 1).AX, 0x6188);
  com2->line.CarrierUp = false;
  EXPECT_EQ(Call(0x03, 1).AX, 0x6108);  // the byte is still there to read
  EXPECT_EQ(Call(0x02, 1).AX, 'k');
  EXPECT_EQ(Call(0x03, 1).AH() & 0x01, 0);
  EXPECT_EQ(Call(0x03, 2).AX, 0x0008);  // no channel: no carrier, nothing received
}

// On a socket the status reads ahead: a byte the caller sent shows without a wait of the loop.
TEST_F(FossilService, StatusOnASocketShowsAByteAsSoonAsItCame) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  platform::SetComChannel(4, std::make_unique<platform::FdChannel>(pair[0], pair[0], true));
  EXPECT_EQ(Call(0x03, 3).AH() & 0x01, 0);
  ASSERT_EQ(write(pair[1], "k", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the quiet time
  EXPECT_EQ(Call(0x03, 3).AH() & 0x01, 1);
  EXPECT_EQ(Call(0x02, 3).AL(), 'k');
  close(pair[1]);
}

TEST_F(FossilService, ReceiveTakesTheBytesInOrderAndTransmitSendsThem) {
  com2->line.Type("ab");
  EXPECT_EQ(Call(0x03, 1).AH() & 0x01, 1);
  EXPECT_EQ(Call(0x02, 1).AL(), 'a');
  EXPECT_EQ(Call(0x02, 1).AL(), 'b');
  com2->line.CarrierUp = false;
  EXPECT_EQ(Call(0x02, 1).AH(), 0x80);  // nothing will come: timed out
  com2->line.CarrierUp = true;
  for (std::uint8_t byte : {0x41, 0xFF, 0x00}) EXPECT_EQ(Call(0x01, 1, byte).AL(), byte);
  EXPECT_EQ(com2->line.Sent, std::string("A\xFF", 2) + '\0');
}

// A serial line whose CTS comes back after a few looks, as a modem's does once it has room:
// nothing wakes a wait when it does.
class ClearAfterLooks final : public platform::Channel {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool ByteWaiting() override { return false; }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    sent.append(bytes.begin(), bytes.end());
    return bytes.size();
  }
  bool Carrier() override { return true; }
  bool ClearToSend() override { return ++looks > 3; }
  int looks = 0;
  std::string sent;
};

platform::WaitClock::time_point give_up_waiting;

// The session's guard, standing in for a caller who never comes back: a wait past the limit
// ends the program with code 1.
platform::WaitClock::time_point GiveUpAfterTheLimit() {
  if (platform::WaitClock::now() >= give_up_waiting) platform::Halt(1);
  return give_up_waiting;
}

TEST_F(FossilService, TransmitHeldOffByCtsLooksAgainAndSendsWhenTheLineIsClear) {
  auto owned = std::make_unique<ClearAfterLooks>();
  ClearAfterLooks* line = owned.get();
  platform::SetComChannel(4, std::move(owned));
  platform::StartEventLoop();
  give_up_waiting = platform::WaitClock::now() + std::chrono::seconds(5);
  platform::SetWaitGuard(GiveUpAfterTheLimit);
  const int exit_code = platform::RunProgram([] {
    platform::Registers registers;
    registers.SetAH(0x01);
    registers.SetAL('x');
    registers.DX = 3;
    platform::Intr(0x14, registers);
  });
  EXPECT_EQ(exit_code, 0) << "the transmit waited for an event that never came";
  EXPECT_EQ(line->sent, "x");
  EXPECT_GT(line->looks, 3);
}

TEST_F(FossilService, SetLineDecodesRateParityStopAndDataBits) {
  Call(0x00, 1, 0x43);
  Call(0x00, 1, 0x03);
  Call(0x00, 1, 0xE3);
  Call(0x00, 1, 0x3E);  // 38400, even parity, 2 stop bits, 7 data bits
  Call(0x00, 1, 0x88);  // 1200, odd parity, 1 stop bit, 5 data bits
  using Line = platform::MemoryChannel::LineSetting;
  EXPECT_EQ(com2->line.Lines, (std::vector<Line>{{300, 8, 'N', 1},
                                                 {19200, 8, 'N', 1},
                                                 {9600, 8, 'N', 1},
                                                 {38400, 7, 'E', 2},
                                                 {1200, 5, 'O', 1}}));
}

TEST_F(FossilService, FlushDrainsAndPurgesDropWhatIsQueued) {
  Call(0x01, 1, 'x');
  Call(0x08, 1);
  EXPECT_EQ(com2->drains, 1);
  Call(0x09, 1);
  EXPECT_EQ(com2->line.Sent, "");
  com2->line.Type("abc");
  Call(0x0A, 1);
  EXPECT_EQ(Call(0x03, 1).AH() & 0x01, 0);
  EXPECT_TRUE(com2->line.Incoming.empty());
}

TEST_F(FossilService, DeinitialiseDrainsAnOpenPortAndOpensNone) {
  Call(0x05, 1);
  EXPECT_EQ(com2->drains, 1);
  Call(0x05, 6);  // port 7 was never opened: it stays so
  EXPECT_EQ(platform::FindComChannel(7), nullptr);
}

}  // namespace
