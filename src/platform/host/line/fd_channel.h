#pragma once
// A channel over host descriptors (a socket, a terminal, a pipe): received bytes are read ahead
// into memory, bytes to send collect in a buffer that goes out in large writes (when it fills,
// on Flush, when the event loop finds room, on Drain and at close), and the carrier is the
// connection being alive: end of file, a hang-up or a broken connection drop it for good. Derived
// channels (telnet, serial devices) put their own layer between the bytes of the program and those
// of the descriptor.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/line/channel.h"
#include "platform/host/line/modern_terminal.h"

namespace platform {

class FdChannel : public Channel {
 public:
  // Collected bytes are handed to the line once this many wait; a whole screen fits.
  static constexpr std::size_t OutputBufferSize = 16384;
  // Writes are refused while this many bytes wait for a line that takes none.
  static constexpr std::size_t OutputLimit = 65536;
  // A program asks for the carrier at every text it sends, its UART at every byte: only every
  // so many asks go on to read ahead (and so to the clock).
  static constexpr int CarrierAsksPerLook = 16;

  // Reads from read_fd and writes to write_fd (often the same); closes them at the end when
  // owned.
  FdChannel(int read_fd, int write_fd, bool owns_descriptors);
  ~FdChannel() override;
  FdChannel(const FdChannel&) = delete;
  FdChannel& operator=(const FdChannel&) = delete;

  std::size_t Read(std::span<std::uint8_t> buffer) override;
  bool ByteWaiting() override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  // A byte that needs no translation or encoding goes straight into the output buffer while
  // the buffer is short of a flush; any other byte takes Write's way.
  bool WriteByte(std::uint8_t byte) override {
    if (QueuedAtOnce(byte)) return true;
    return Write(std::span(&byte, 1)) == 1;
  }
  // The same for a line that never holds output back (see HoldsOutputBack): clear to send.
  bool SendIfClear(std::uint8_t byte) override {
    if (QueuedAtOnce(byte)) return true;
    return ClearToSend() && WriteByte(byte);
  }
  void Flush() override;
  void Drain(WaitClock::time_point deadline) override;
  void PurgeOutput() override;
  void PurgeInput() override;
  bool Carrier() override;
  void Hangup() override { LoseCarrier(); }
  void GiveUp() override;
  int PollDescriptor() const override;
  bool InputPending() const override { return HasReceived(); }
  int OutputDescriptor() const override;
  void Serve(short input_events, short output_events) override;
  void FoundQuiet() override { last_empty_look_ = CoarseNow(); }

  // Code page 437 is sent as UTF-8 from now on.
  void EncodeUtf8(bool on) {
    encode_utf8_ = on;
    UpdateLane();
  }
  // The caller's client is an xterm-class terminal (ModernTerminal) from now on.
  void SpeakModern(bool on) {
    modern_ = on ? std::optional<ModernTerminal>(std::in_place) : std::nullopt;
    UpdateLane();
  }

 protected:
  // The program's bytes on their way out: the channel's own encoding (telnet) puts them into
  // the output buffer with QueueRaw. A channel that encodes names with EncodesOnly the one
  // byte value its encoding changes; every other byte is queued as it is.
  virtual void Encode(std::span<const std::uint8_t> bytes) { QueueRaw(bytes); }
  void EncodesOnly(std::uint8_t byte) { encoded_byte_ = byte; }
  // A line whose ClearToSend can say no (a serial device's CTS) says so here: its bytes then
  // always ask it first.
  void HoldsOutputBack(bool holds) {
    holds_output_back_ = holds;
    UpdateLane();
  }
  // Bytes read from the descriptor: the channel's own decoding puts them into the input with
  // Deliver.
  virtual void Decode(std::span<const std::uint8_t> raw) { Deliver(raw); }
  // False while the line itself reports no carrier (a modem's DCD).
  virtual bool LineCarrier() { return true; }
  // Called once the descriptor has taken every byte, for lines that transmit later.
  virtual void WaitTransmitted() {}

  void QueueRaw(std::span<const std::uint8_t> raw);
  void Deliver(std::span<const std::uint8_t> bytes);
  // Reads what the descriptor has without waiting; true when anything came. Unless forced, a
  // look that found nothing, the wait's included, is not repeated within QuietLookTime.
  bool ReadAhead(bool force = false);
  // Reads what poll(2) reported (POLLIN, or a hang-up or error that drops the carrier).
  bool ReadEvents(short events);
  // Hands the line as much of the output buffer as it takes now, without waiting.
  void WritePending();
  bool OutputWaiting() const { return pending_sent_ < pending_end_; }
  bool HasReceived() const { return received_taken_ < received_.size(); }
  std::size_t ReceivedSize() const { return received_.size() - received_taken_; }
  std::size_t PendingSize() const { return pending_end_ - pending_sent_; }
  void LoseCarrier();
  bool CarrierLost() const { return carrier_lost_; }
  int ReadDescriptor() const { return read_fd_; }
  int WriteDescriptor() const { return write_fd_; }
  // Final flush for destructors: waits for room on its own, a bounded time, since the program
  // is ending and the event loop is done.
  void FinalFlush();

 private:
  // Sets where WriteByte must stop queueing bytes itself: short of a flush and within the
  // buffer while nothing translates bytes, the line still takes them and never holds them
  // back, nowhere otherwise. Called whenever the buffer or those settings change.
  void UpdateLane();
  bool QueuedAtOnce(std::uint8_t byte) {
    if (pending_end_ >= lane_end_ || byte == encoded_byte_) return false;
    output_[pending_end_++] = byte;
    return true;
  }
  // Encodes the program's bytes after the terminal's translation and the UTF-8 glyphs.
  void EncodeTranslated(std::span<const std::uint8_t> program_bytes);

  int read_fd_ = -1;
  int write_fd_ = -1;
  bool owns_descriptors_ = false;
  bool write_is_socket_ = false;
  bool carrier_lost_ = false;
  bool encode_utf8_ = false;
  std::optional<ModernTerminal> modern_;
  bool given_up_ = false;             // the caller did not take the last text: output is dropped
  int encoded_byte_ = -1;             // the byte value Encode changes; -1 for none
  bool holds_output_back_ = false;    // ClearToSend can be false
  std::size_t lane_end_ = 0;          // WriteByte queues bytes itself below this (UpdateLane)
  std::vector<std::uint8_t> output_;  // to send: from pending_sent_ up to pending_end_
  std::size_t pending_sent_ = 0;
  std::size_t pending_end_ = 0;
  std::vector<std::uint8_t> received_;  // received, not yet read: from received_taken_ on
  std::size_t received_taken_ = 0;
  std::chrono::steady_clock::time_point last_empty_look_{};
  int carrier_asks_ = CarrierAsksPerLook - 1;  // the first ask looks
};

// Makes sure a write to a closed connection is reported as an error rather than a signal.
void IgnoreBrokenPipes();

}  // namespace platform
