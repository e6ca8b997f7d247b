#pragma once
// A channel over host descriptors (a socket, a terminal, a pipe): received bytes are read ahead
// into memory, bytes to send collect in a buffer that goes out in large writes (when it fills,
// on Flush, on Drain and at close), and the carrier is the connection being alive: end of file,
// a hang-up or a broken connection drop it for good. Derived channels (telnet, serial devices)
// put their own layer between the bytes of the program and those of the descriptor.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/line/channel.h"
#include "platform/host/line/modern_terminal.h"

namespace platform {

class FdChannel : public Channel {
 public:
  static constexpr std::size_t OutputBufferSize = 4096;
  static constexpr std::chrono::microseconds ReadAheadQuietUs{1000};

  // Reads from read_fd and writes to write_fd (often the same); closes them at the end when
  // owned.
  FdChannel(int read_fd, int write_fd, bool owns_descriptors);
  ~FdChannel() override;
  FdChannel(const FdChannel&) = delete;
  FdChannel& operator=(const FdChannel&) = delete;

  std::size_t Read(std::span<std::uint8_t> buffer) override;
  bool ByteWaiting() override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  void Flush() override;
  void Drain() override;
  void PurgeOutput() override;
  void PurgeInput() override;
  bool Carrier() override;
  int PollDescriptor() const override { return carrier_lost_ ? -1 : read_fd_; }
  bool InputPending() const override { return !received_.empty(); }

  // Code page 437 is sent as UTF-8 from now on.
  void EncodeUtf8(bool on) { encode_utf8_ = on; }
  // The caller's client is an xterm-class terminal (ModernTerminal) from now on.
  void SpeakModern(bool on) {
    modern_ = on ? std::optional<ModernTerminal>(std::in_place) : std::nullopt;
  }

 protected:
  // The program's bytes on their way out: the channel's own encoding (telnet) puts them into
  // the output buffer with QueueRaw.
  virtual void Encode(std::span<const std::uint8_t> bytes) { QueueRaw(bytes); }
  // Bytes read from the descriptor: the channel's own decoding puts them into the input with
  // Deliver.
  virtual void Decode(std::span<const std::uint8_t> raw) { Deliver(raw); }
  // False while the line itself reports no carrier (a modem's DCD).
  virtual bool LineCarrier() { return true; }
  // Called once the descriptor has taken every byte, for lines that transmit later.
  virtual void WaitTransmitted() {}

  void QueueRaw(std::span<const std::uint8_t> raw);
  void Deliver(std::span<const std::uint8_t> bytes);
  // Reads what the descriptor has without waiting; true when anything came. A busy poll loop
  // asks far more often than bytes can arrive: unless forced, a look that found nothing is
  // not repeated within ReadAheadQuietUs, nor before the next idle wait has ended.
  bool ReadAhead(bool force = false);
  // Writes the output buffer out, waiting for room as long as the carrier holds. With a
  // no-progress limit the wait gives up after that long without the descriptor taking a byte.
  void WritePending(int give_up_after_ms = -1);
  void LoseCarrier();
  bool CarrierLost() const { return carrier_lost_; }
  int ReadDescriptor() const { return read_fd_; }
  int WriteDescriptor() const { return write_fd_; }
  // Final flush for destructors: a bounded wait, since the program is ending.
  void FinalFlush();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool owns_descriptors_ = false;
  bool write_is_socket_ = false;
  bool carrier_lost_ = false;
  bool encode_utf8_ = false;
  std::optional<ModernTerminal> modern_;
  std::vector<std::uint8_t> pending_;  // to send, from pending_sent_ on
  std::size_t pending_sent_ = 0;
  std::deque<std::uint8_t> received_;
  std::chrono::steady_clock::time_point last_empty_look_{};
  std::uint64_t idle_waits_at_last_look_ = 0;
};

// Makes sure a write to a closed connection is reported as an error rather than a signal.
void IgnoreBrokenPipes();

}  // namespace platform
