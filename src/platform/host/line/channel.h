#pragma once
// Host byte channels: where a COM port leads on this machine (standard input and output, an
// inherited descriptor, a serial device, a telnet caller). Reads never block; writes collect in
// the channel and reach the line in few large writes; a channel that holds too much refuses
// more, and the sender waits for room in the event loop rather than dropping bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/line/wait_sources.h"

namespace platform {

class Channel {
 public:
  virtual ~Channel() = default;
  // Bytes received, at most buffer.size(); 0 when none is waiting.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  // A received byte is waiting to be read (never waits for one).
  virtual bool ByteWaiting() = 0;
  // Hands bytes to the line; returns how many were taken: all of them, or none while the bytes
  // not yet sent fill the channel (the line is full).
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  // Write of one byte, true when the line took it: how a program sends nearly everything.
  virtual bool WriteByte(std::uint8_t byte) { return Write(std::span(&byte, 1)) == 1; }
  // A byte sent only if the line is clear to send, as a FOSSIL's transmit does; true when the
  // line took it.
  virtual bool SendIfClear(std::uint8_t byte) { return ClearToSend() && WriteByte(byte); }
  // Hands the line as many of the collected bytes as it takes now; never waits.
  virtual void Flush() {}
  // Waits (through the event loop) until every byte handed over has left the program, the
  // carrier is gone or the deadline passes; what is still unsent then is dropped.
  virtual void Drain(WaitClock::time_point deadline) { (void)deadline; }
  // Drops the bytes not yet sent, or the bytes received and not yet read.
  virtual void PurgeOutput() {}
  virtual void PurgeInput() {
    std::uint8_t scrap[256];
    while (Read(scrap) > 0) {
    }
  }
  virtual bool Carrier() = 0;  // the connection is alive
  // The line hung up (SIGHUP): the carrier is gone for good.
  virtual void Hangup() {}
  // The program is ending and the caller did not take the last text in time: what is queued,
  // and whatever is written from now on, is dropped; the carrier stays as it is.
  virtual void GiveUp() { PurgeOutput(); }
  virtual bool ClearToSend() { return true; }
  virtual void SetLine(std::int32_t rate_bps, int data_bits, char parity, int stop_bits) {
    (void)rate_bps, (void)data_bits, (void)parity, (void)stop_bits;
  }
  // For the event loop: the descriptor to watch for input (-1 for none), whether received
  // bytes are held in memory already, the descriptor to watch for room while bytes wait to be
  // sent (-1 when none wait), the next moment the channel wants a look without any event (a
  // probe of a silent line), what to do once a wait found the descriptors ready, and that a
  // wait found nothing to read (a look right after it need not ask again).
  virtual int PollDescriptor() const { return -1; }
  virtual bool InputPending() const { return false; }
  virtual int OutputDescriptor() const { return -1; }
  virtual WaitClock::time_point NextLook() const { return NoDeadline; }
  virtual void Serve(short input_events, short output_events) {
    (void)input_events, (void)output_events;
  }
  virtual void FoundQuiet() {}
  virtual bool UsesStdio() const { return false; }
};

// How long the end of a session gives the caller to take the last text.
inline constexpr std::chrono::seconds DrainGrace{3};

// The table behind ComChannel: every port a program can name (1 to 255), looked up at every
// byte sent, so the lookup lives here to be inlined. A slot that was tried and holds nothing
// leads nowhere.
namespace channel_table {
struct ChannelSlot {
  bool Tried = false;
  std::unique_ptr<Channel> Line;
};
inline constexpr int PortLimit = 256;
extern std::array<ChannelSlot, PortLimit> slots;
// Opens the port's channel from the environment; once per port, so kept out of line.
[[gnu::noinline, gnu::cold]] Channel* OpenComChannel(ChannelSlot& slot, int port_number);
}  // namespace channel_table

// The channel of COM port n (1-based), opened on first use from VESPERAL_COM<n> (unset means
// standard input and output), or the one installed with SetComChannel. nullptr when it cannot
// be opened (a failed opening is not tried again).
inline Channel* ComChannel(int port_number) {
  if (port_number < 1 || port_number >= channel_table::PortLimit) return nullptr;
  channel_table::ChannelSlot& slot = channel_table::slots[static_cast<std::size_t>(port_number)];
  return slot.Tried ? slot.Line.get() : channel_table::OpenComChannel(slot, port_number);
}
// The channel of COM port n if it is already open (or installed); never opens one.
Channel* FindComChannel(int port_number);
// Installs a channel for port n; nullptr stands for a port that leads nowhere.
void SetComChannel(int port_number, std::unique_ptr<Channel> channel);
// Closes every channel (sending what is left, restoring terminals) and forgets them all, their
// opening problems and the caller's port, so that the next ComChannel opens from the
// environment again.
void CloseComChannels();
// Every channel open now, in port order; the view holds until a channel is opened or closed.
std::span<Channel* const> OpenComChannels();
// Hands what every open channel has collected to its line as far as it takes it now: at every
// wait of the program, so that what it sent before waiting reaches the caller.
void FlushComChannels();

// Why port n could not be opened ("VESPERAL_COM1=/dev/x: not a terminal");
// empty when it was not tried or opened.
std::string ComChannelProblem(int port_number);

// The caller's port as the door learned it, 0 for a session without a caller. Until it is set
// the port is unknown.
void SetCallerPort(int port_number);
// True while standard input and output are, or may be, the caller's line: an opened channel
// uses them, the caller's port leads there by its setting, or the port is unknown and the
// settings do not rule stdio out. Nothing of the sysop's screen may be written there then.
bool StdioIsCallerChannel();
// True when standard error is the caller's terminal too: the same file as standard input or
// output while those are the caller's.
bool StandardErrorIsCallerTerminal();

}  // namespace platform
