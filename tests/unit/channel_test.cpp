// Host channels on real descriptors: socket pairs, pseudo-terminals and telnet.

#include "platform/host/line/channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host_fixture.h"
#include "platform/host/line/fd_channel.h"
#include "platform/host/line/line_settings.h"
#include "platform/host/line/telnet_channel.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Everything the peer can read within a short while (the channel has already written it).
std::string ReadAvailable(int fd, std::chrono::milliseconds quiet = 50ms) {
  std::string text;
  char buffer[65536];
  pollfd descriptor{fd, POLLIN, 0};
  while (poll(&descriptor, 1, static_cast<int>(quiet.count())) > 0) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

std::string ReadAll(platform::Channel& channel) {
  std::string text;
  std::uint8_t buffer[256];
  for (int tries = 0; tries < 100; ++tries) {
    std::size_t count = channel.Read(buffer);
    if (count > 0) {
      text.append(reinterpret_cast<const char*>(buffer), count);
      tries = 0;
      continue;
    }
    std::this_thread::sleep_for(1ms);
  }
  return text;
}

// The carrier is looked at again within a millisecond or so of a change: poll for it.
bool CarrierDrops(platform::Channel& channel) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (!channel.Carrier()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

class SocketPair {
 public:
  explicit SocketPair(int type = SOCK_STREAM) { socketpair(AF_UNIX, type, 0, fds_); }
  ~SocketPair() {
    CloseDoorEnd();
    ClosePeer();
  }
  int DoorEnd() { return std::exchange(fds_[0], -1); }  // handed to a channel that owns it
  int Peer() const { return fds_[1]; }
  void ClosePeer() {
    if (fds_[1] >= 0) close(std::exchange(fds_[1], -1));
  }
  void Send(std::string_view text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

 private:
  void CloseDoorEnd() {
    if (fds_[0] >= 0) close(std::exchange(fds_[0], -1));
  }
  int fds_[2] = {-1, -1};
};

// Either way of sending a byte: a write of one, or WriteByte (the FOSSIL's and the UART's).
TEST(FdChannel, SingleBytesLeaveInFewLargeWrites) {
  for (bool write_byte : {false, true}) {
    SCOPED_TRACE(write_byte ? "WriteByte" : "Write");
    SocketPair pair(SOCK_SEQPACKET);  // every write arrives as one message
    int fd = pair.DoorEnd();
    platform::FdChannel channel(fd, fd, true);
    std::string sent;
    for (int i = 0; i < 40000; ++i) {
      auto byte = static_cast<std::uint8_t>(i * 7);
      sent += static_cast<char>(byte);
      ASSERT_TRUE(write_byte ? channel.WriteByte(byte) : channel.Write(std::span(&byte, 1)) == 1);
    }
    channel.Drain(platform::NoDeadline);
    std::string received;
    int messages = 0;
    char buffer[65536];
    pollfd descriptor{pair.Peer(), POLLIN, 0};
    while (poll(&descriptor, 1, 0) > 0) {
      ssize_t count = recv(pair.Peer(), buffer, sizeof buffer, 0);
      ASSERT_GT(count, 0);
      received.append(buffer, static_cast<std::size_t>(count));
      ++messages;
    }
    EXPECT_EQ(received, sent);
    EXPECT_LE(messages, 4);
  }
}

TEST(FdChannel, AFullLineRefusesWritesUntilItHasRoomAndNothingIsLost) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  std::string sent;
  for (int i = 0; i < 3'000'000; ++i) sent += static_cast<char>('a' + i % 26);
  std::thread writer([&] {
    platform::FdChannel channel(fd, fd, true);
    // Pieces of a thousand bytes, every other one a byte at a time.
    for (std::size_t at = 0; at < sent.size(); at += 1000) {
      std::string_view piece = std::string_view(sent).substr(at, 1000);
      if (at % 2000 == 0) {
        while (channel.Write(Bytes(piece)) == 0) platform::WaitForEvent();
      } else {
        for (char byte : piece)
          while (!channel.WriteByte(static_cast<std::uint8_t>(byte))) platform::WaitForEvent();
      }
    }
    channel.Drain(platform::NoDeadline);
  });
  std::string received;
  while (received.size() < sent.size()) {
    std::string more = ReadAvailable(pair.Peer(), 2000ms);
    if (more.empty()) break;
    received += more;
  }
  writer.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

TEST(FdChannel, ClosingThePeerIsCarrierLossAfterWhatItSent) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::FdChannel channel(fd, fd, true);
  EXPECT_TRUE(channel.Carrier());
  pair.Send("g");
  pair.ClosePeer();
  EXPECT_TRUE(CarrierDrops(channel));
  EXPECT_EQ(ReadAll(channel), "g");             // what came before the hang-up is still read
  EXPECT_EQ(channel.Write(Bytes("lost")), 0u);  // and no SIGPIPE ends the test
  channel.Drain(platform::NoDeadline);
  EXPECT_FALSE(channel.Carrier());
}

// Without a wait of the event loop, a hang-up shows within the asks that go between looks.
TEST(FdChannel, AHangUpShowsWithinTheAsksBetweenLooks) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::FdChannel channel(fd, fd, true);
  ASSERT_TRUE(channel.Carrier());
  pair.ClosePeer();
  std::this_thread::sleep_for(20ms);  // past the quiet time on the coarse clock's ticks
  int asks = 1;
  while (channel.Carrier() && asks < platform::FdChannel::CarrierAsksPerLook) ++asks;
  EXPECT_FALSE(channel.Carrier());
  EXPECT_LE(asks, platform::FdChannel::CarrierAsksPerLook);
}

// A line whose clear-to-send can say no (a serial device's CTS) is asked before every byte.
class HeldBackLine final : public platform::FdChannel {
 public:
  explicit HeldBackLine(int fd) : FdChannel(fd, fd, true) { HoldsOutputBack(true); }
  bool ClearToSend() override { return Clear; }
  bool Clear = false;
};

TEST(FdChannel, ALineThatHoldsOutputBackIsAskedBeforeEveryByte) {
  SocketPair pair;
  HeldBackLine channel(pair.DoorEnd());
  EXPECT_FALSE(channel.SendIfClear('x'));
  channel.Clear = true;
  EXPECT_TRUE(channel.SendIfClear('y'));
  channel.Clear = false;
  EXPECT_FALSE(channel.SendIfClear('z'));
  channel.Flush();
  EXPECT_EQ(ReadAvailable(pair.Peer()), "y");
}

TEST(FdChannel, ADrainGivesUpAtItsDeadlineWhenThePeerNeverReads) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::FdChannel channel(fd, fd, true);
  std::string block(platform::FdChannel::OutputBufferSize, 'x');
  while (channel.Write(Bytes(block)) != 0) {
  }
  EXPECT_GT(channel.OutputDescriptor(), -1) << "bytes wait for room";
  channel.Drain(platform::WaitClock::now() + 50ms);
  EXPECT_EQ(channel.OutputDescriptor(), -1) << "what was left is dropped";
  EXPECT_TRUE(channel.Carrier()) << "the line itself stays";
}

TEST(FdChannel, AWriteToAClosedPeerIsCarrierLoss) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::FdChannel channel(fd, fd, true);
  pair.ClosePeer();
  channel.Write(Bytes("hello"));
  channel.Flush();
  EXPECT_FALSE(channel.Carrier());
}

TEST(FdChannel, Utf8OutputTurnsTheUpperHalfIntoGlyphsAndKeepsControls) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::FdChannel channel(fd, fd, true);
  channel.EncodeUtf8(true);
  channel.Write(
      Bytes("\xB0\xC9\xCD"
            "A\x1b[2J\r\n\x01"));
  channel.Flush();
  EXPECT_EQ(ReadAvailable(pair.Peer()), "\u2591\u2554\u2550A\x1b[2J\r\n\x01");
}

// A modern caller's terminal is the channel's choice: off, every byte stays as it is.
TEST(FdChannel, ModernTerminalOnlyWhenChosen) {
  for (bool modern : {false, true}) {
    SocketPair pair;
    int fd = pair.DoorEnd();
    platform::FdChannel channel(fd, fd, true);
    channel.SpeakModern(modern);
    channel.Write(Bytes("\x1b[2J\x7f"));
    channel.Flush();
    EXPECT_EQ(ReadAvailable(pair.Peer()), modern ? "\x1b[2J\x1b[H\x7f" : "\x1b[2J\x7f");
    pair.Send("ab\x7f\xC3\xA9");
    EXPECT_EQ(ReadAll(channel), modern ? "ab\x08\x82" : "ab\x7f\xC3\xA9");
  }
}

constexpr std::string_view TelnetOffer =
    "\xFF\xFB\x01"     // WILL ECHO
    "\xFF\xFB\x03"     // WILL SUPPRESS-GO-AHEAD
    "\xFF\xFB\x00"     // WILL BINARY
    "\xFF\xFD\x00"sv;  // DO BINARY

TEST(TelnetChannel, OffersItsOptionsAndStripsEveryCommandFromTheInput) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::TelnetChannel channel(fd, true);
  EXPECT_EQ(ReadAvailable(pair.Peer()), TelnetOffer);
  pair.Send(
      "a\xFF\xF1"                             // NOP
      "b\xFF\xFD\x01"                         // DO ECHO, the answer to the offer
      "\xFF\xFB\x1F"                          // WILL NAWS
      "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"  // a subnegotiation
      "c\r\0d\r\ne\xFF\xFF"sv);
  EXPECT_EQ(ReadAll(channel), "abc\rd\re\xFF");
  EXPECT_EQ(ReadAvailable(pair.Peer()), "\xFF\xFE\x1F");  // DONT NAWS
}

TEST(TelnetChannel, CrLfSplitAcrossReadsIsOneCr) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::TelnetChannel channel(fd, true);
  pair.Send("x\r");
  EXPECT_EQ(ReadAll(channel), "x\r");
  pair.Send("\ny\r\rz");
  EXPECT_EQ(ReadAll(channel), "y\r\rz");
}

TEST(TelnetChannel, DoublesByte255OnOutput) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::TelnetChannel channel(fd, true);
  ReadAvailable(pair.Peer());
  channel.Write(
      Bytes("A\xFF"
            "B"));
  for (char byte :
       "\xFF"
       "C\xFF"sv)
    channel.WriteByte(static_cast<std::uint8_t>(byte));
  channel.Flush();
  EXPECT_EQ(ReadAvailable(pair.Peer()),
            "A\xFF\xFF"
            "B\xFF\xFF"
            "C\xFF\xFF");
}

TEST(TelnetChannel, ASilentConnectionIsProbedAndAGoneOneLosesCarrier) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::TelnetChannel channel(fd, true, 0ms);
  ReadAvailable(pair.Peer());
  EXPECT_TRUE(channel.Carrier());
  EXPECT_EQ(ReadAvailable(pair.Peer()), "\xFF\xF1");  // NOP
  pair.ClosePeer();
  EXPECT_TRUE(CarrierDrops(channel));
}

TEST(TelnetChannel, CommandsSplitAcrossReadsAreStillStripped) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::TelnetChannel channel(fd, true);
  ReadAvailable(pair.Peer());
  std::string typed;
  for (std::string_view piece : {"a\xFF\xFA\x18"sv, "\x00xterm\xFF"sv,
                                 "\xF0"
                                 "b\xFF"sv,
                                 "\xFF"
                                 "c\xFF"sv,
                                 "\xFD"sv,
                                 "\x18"
                                 "d"sv}) {
    pair.Send(piece);
    typed += ReadAll(channel);
  }
  EXPECT_EQ(typed,
            "ab\xFF"
            "cd");
  EXPECT_EQ(ReadAvailable(pair.Peer()), "\xFF\xFC\x18");  // WONT TERMINAL-TYPE
}

// Subnegotiations the door never agreed to are ignored: an unsolicited COMPRESS2 does not turn
// the rest of the input into inflated garbage, and a huge one is no flood of keys.
TEST(TelnetChannel, UnagreedAndOverlongSubnegotiationsAreIgnored) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  platform::TelnetChannel channel(fd, true);
  ReadAvailable(pair.Peer());
  pair.Send(
      "a\xFF\xFA\x56\xFF\xF0"
      "bc"sv);
  EXPECT_EQ(ReadAll(channel), "abc");
  pair.Send(
      "\xFF\xFD\x01"
      "\xFF\xFA\x01" +
      std::string(100000, 'x') +
      "\xFF\xF0"
      "d");
  EXPECT_EQ(ReadAll(channel), "d");
}

// A caller whose end vanished (no FIN, no RST: a dead modem or network) acknowledges nothing:
// the probe stays unacknowledged and the connection breaks. The peer's socket drops every
// segment it receives, which is what a vanished peer looks like from here.
TEST(TelnetChannel, AVanishedCallerIsCarrierLossOnceTheProbeGoesUnanswered) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  ASSERT_GE(door, 0);
  platform::TelnetChannel channel(door, true, 0ms, 100ms);
  ReadAvailable(peer);
  sock_filter drop_all[] = {{BPF_RET | BPF_K, 0, 0, 0}};
  sock_fprog program{1, drop_all};
  ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
  bool lost = false;
  for (int tries = 0; tries < 10000 && !lost; ++tries) {
    lost = !channel.Carrier();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(lost);
  close(peer);
}

class ComChannelFromEnvironment : public unit_test::HostFixture {
 protected:
  void TearDown() override {
    unsetenv("VESPERAL_COM7");
    unsetenv("VESPERAL_CHARSET");
  }
};

// Whether stdio may be the caller's line, by what is known of the caller's port and what the
// environment sets; nothing is opened.
TEST_F(ComChannelFromEnvironment, StdioIsTheCallersLineByThePortAndItsSetting) {
  struct Case {
    int CallerPort;  // -1: not known yet
    const char* Com7;
    bool Expected;
  } cases[] = {
      {-1, nullptr, true}, {-1, "stdio", true},      {-1, "fd:9", false},
      {-1, "", true},      {0, nullptr, false},      {7, nullptr, true},
      {7, "stdio", true},  {7, "/dev/ttyS0", false}, {5, "/dev/ttyS0", true},
  };
  for (const Case& c : cases) {
    test_support::ResetProgramAndHost();
    if (c.Com7 != nullptr) {
      setenv("VESPERAL_COM7", c.Com7, 1);
    } else {
      unsetenv("VESPERAL_COM7");
    }
    if (c.CallerPort >= 0) platform::SetCallerPort(c.CallerPort);
    EXPECT_EQ(platform::StdioIsCallerChannel(), c.Expected)
        << "port " << c.CallerPort << ", VESPERAL_COM7=" << (c.Com7 ? c.Com7 : "(unset)");
  }
}

TEST_F(ComChannelFromEnvironment, AFailedOpeningKeepsItsCause) {
  setenv("VESPERAL_COM7", "fd:9999", 1);
  EXPECT_EQ(platform::ComChannel(7), nullptr);
  EXPECT_EQ(platform::ComChannelProblem(7), "VESPERAL_COM7=fd:9999: no such open descriptor");
  EXPECT_EQ(platform::ComChannelProblem(6), "");
}

// A device path that cannot be used says why: the sysop must tell a typo from a plain file.
TEST_F(ComChannelFromEnvironment, AFailedDevicePathSaysWhy) {
  struct Case {
    const char* Path;
    const char* Problem;
  } cases[] = {
      {"/dev/no-such-tty", "VESPERAL_COM7=/dev/no-such-tty: No such file or directory"},
      {"/dev/null", "VESPERAL_COM7=/dev/null: not a terminal"},
  };
  for (const Case& c : cases) {
    test_support::ResetProgramAndHost();
    setenv("VESPERAL_COM7", c.Path, 1);
    EXPECT_EQ(platform::ComChannel(7), nullptr) << c.Path;
    EXPECT_EQ(platform::ComChannelProblem(7), c.Problem);
  }
}

TEST_F(ComChannelFromEnvironment, OnlyKnownCharsetsPassWithoutAWord) {
  for (const char* known : {"utf8", "UTF-8", "cp437", "CP437", ""}) {
    setenv("VESPERAL_CHARSET", known, 1);
    EXPECT_EQ(platform::CharsetProblem(), "") << known;
  }
  setenv("VESPERAL_CHARSET", "latin1", 1);
  EXPECT_EQ(platform::CharsetProblem(),
            "VESPERAL_CHARSET=latin1: unknown value (utf8 or cp437); code page 437 is sent as it "
            "is");
}

TEST_F(ComChannelFromEnvironment, FdSettingUsesTheInheritedDescriptor) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  setenv("VESPERAL_COM7", ("fd:" + std::to_string(fd)).c_str(), 1);
  setenv("VESPERAL_CHARSET", "UTF-8", 1);
  platform::Channel* channel = platform::ComChannel(7);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(platform::ComChannel(7), channel);
  EXPECT_FALSE(platform::StdioIsCallerChannel());
  channel->Write(Bytes("\xDB"));
  channel->Flush();
  EXPECT_EQ(ReadAvailable(pair.Peer()), "\u2588");
  pair.Send("k");
  EXPECT_EQ(ReadAll(*channel), "k");
}

TEST_F(ComChannelFromEnvironment, TelnetFdSettingSpeaksTelnet) {
  SocketPair pair;
  int fd = pair.DoorEnd();
  setenv("VESPERAL_COM7", ("telnet-fd:" + std::to_string(fd)).c_str(), 1);
  ASSERT_NE(platform::ComChannel(7), nullptr);
  EXPECT_EQ(ReadAvailable(pair.Peer()), TelnetOffer);
}

TEST_F(ComChannelFromEnvironment, ABadSettingLeadsNowhereAndIsNotTriedAgain) {
  for (const char* setting :
       {"fd:99999", "fd:x", "telnet-fd:", "tcp:nocolon", "serial", "/nonexistent/tty",
        // ports the resolver would take as some other port or as any free one
        "tcp:127.0.0.1:99999", "tcp:127.0.0.1:0", "tcp:127.0.0.1:-1", "tcp:[::1]",
        "tcp:[::1]2323"}) {
    test_support::ResetProgramAndHost();
    setenv("VESPERAL_COM7", setting, 1);
    EXPECT_EQ(platform::ComChannel(7), nullptr) << setting;
    unsetenv("VESPERAL_COM7");  // unset would mean stdio, but the failure is remembered
    EXPECT_EQ(platform::ComChannel(7), nullptr) << setting;
  }
}

TEST_F(ComChannelFromEnvironment, DevicePathIsARawTerminalWithTheLineSet) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("VESPERAL_COM7", name, 1);
  platform::Channel* channel = platform::ComChannel(7);
  ASSERT_NE(channel, nullptr);
  termios settings{};
  ASSERT_EQ(tcgetattr(slave, &settings), 0);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  channel->SetLine(2400, 7, 'E', 2);
  ASSERT_EQ(tcgetattr(slave, &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B2400));
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);  // a pseudo-terminal keeps 8 bits, no parity

  channel->Write(Bytes("\r\n\xB0"));
  channel->Flush();
  EXPECT_EQ(ReadAvailable(master), "\r\n\xB0");  // no output processing
  ASSERT_EQ(write(master, "\x03q", 2), 2);
  EXPECT_EQ(ReadAll(*channel), "\x03q");  // Ctrl-C is a byte, not a signal
  EXPECT_TRUE(channel->Carrier());
  close(slave);
  close(master);
  EXPECT_TRUE(CarrierDrops(*channel));
}

}  // namespace
