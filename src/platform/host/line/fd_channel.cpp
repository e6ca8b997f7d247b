#include "platform/host/line/fd_channel.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/host/line/code_page_437.h"

namespace platform {
namespace {

constexpr std::size_t ReadChunkSize = 4096;
constexpr std::size_t ReceivedLimit = 65536;  // read-ahead stops here until the program reads
constexpr auto FinalFlushLimit = std::chrono::seconds(2);

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

FdChannel::FdChannel(int read_fd, int write_fd, bool owns_descriptors)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      owns_descriptors_(owns_descriptors),
      write_is_socket_(IsSocket(write_fd)) {
  IgnoreBrokenPipes();
}

FdChannel::~FdChannel() {
  FinalFlush();
  if (owns_descriptors_) {
    close(read_fd_);
    if (write_fd_ != read_fd_) close(write_fd_);
  }
}

std::size_t FdChannel::Read(std::span<std::uint8_t> buffer) {
  if (!HasReceived()) ReadAhead();
  std::size_t count = std::min(buffer.size(), ReceivedSize());
  std::copy_n(received_.data() + received_taken_, count, buffer.begin());
  received_taken_ += count;
  if (received_taken_ == received_.size()) {
    received_.clear();
    received_taken_ = 0;
  }
  return count;
}

bool FdChannel::ByteWaiting() {
  if (!HasReceived()) ReadAhead();
  return HasReceived();
}

std::size_t FdChannel::Write(std::span<const std::uint8_t> program_bytes) {
  if (carrier_lost_) return 0;
  if (given_up_) return program_bytes.size();
  if (PendingSize() >= OutputLimit) {
    WritePending();
    if (PendingSize() >= OutputLimit) return 0;
  }
  // Most lines pass the program's bytes as they are, and most writes are of one byte.
  if (modern_ || encode_utf8_) {
    EncodeTranslated(program_bytes);
  } else {
    Encode(program_bytes);
  }
  if (PendingSize() >= OutputBufferSize) WritePending();
  return program_bytes.size();
}

void FdChannel::EncodeTranslated(std::span<const std::uint8_t> program_bytes) {
  std::span<const std::uint8_t> bytes = program_bytes;
  std::vector<std::uint8_t> translated;
  if (modern_) {
    modern_->TranslateOutput(program_bytes, translated);
    bytes = translated;
  }
  if (!encode_utf8_) return Encode(bytes);
  // Control bytes stay controls; the upper half becomes its glyphs.
  std::string text;
  for (std::uint8_t byte : bytes) {
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      AppendGlyphUtf8(text, byte);
    }
  }
  Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void FdChannel::Flush() {
  WritePending();
}

void FdChannel::Drain(WaitClock::time_point deadline) {
  for (WritePending(); OutputWaiting() && !carrier_lost_; WritePending()) {
    if (WaitClock::now() >= deadline) return GiveUp();
    WaitForEvent(deadline);
  }
  if (!carrier_lost_) WaitTransmitted();
}

void FdChannel::GiveUp() {
  PurgeOutput();
  given_up_ = true;
  UpdateLane();
}

void FdChannel::PurgeOutput() {
  pending_sent_ = pending_end_ = 0;
  UpdateLane();
}

void FdChannel::PurgeInput() {
  while (ReadAhead(true)) {
  }
  received_.clear();
  received_taken_ = 0;
}

bool FdChannel::Carrier() {
  if (carrier_lost_) return false;
  // Reading ahead is how a closed connection shows: end of file or an error. A wait of the
  // event loop sees it at once; between waits it shows within CarrierAsksPerLook asks.
  if (++carrier_asks_ == CarrierAsksPerLook) {
    carrier_asks_ = 0;
    if (ReceivedSize() < ReceivedLimit) ReadAhead();
  }
  return !carrier_lost_ && LineCarrier();
}

int FdChannel::PollDescriptor() const {
  // Past the read-ahead limit the program has to read first.
  return carrier_lost_ || ReceivedSize() >= ReceivedLimit ? -1 : read_fd_;
}

int FdChannel::OutputDescriptor() const {
  return carrier_lost_ || !OutputWaiting() ? -1 : write_fd_;
}

void FdChannel::Serve(short input_events, short output_events) {
  if (input_events != 0) {
    // The wait has just looked: what it saw is taken without asking poll again, and the
    // carrier checks that follow need not look before QuietLookTime has passed.
    ReadEvents(input_events);
    last_empty_look_ = CoarseNow();
  }
  if (output_events != 0) WritePending();
}

void FdChannel::QueueRaw(std::span<const std::uint8_t> raw) {
  if (carrier_lost_) return;
  if (output_.size() - pending_end_ < raw.size())
    output_.resize(std::max({output_.size() * 2, pending_end_ + raw.size(), OutputBufferSize}));
  std::copy(raw.begin(), raw.end(), output_.begin() + static_cast<std::ptrdiff_t>(pending_end_));
  pending_end_ += raw.size();
  UpdateLane();
}

void FdChannel::Deliver(std::span<const std::uint8_t> bytes) {
  if (received_taken_ > 0) {  // what was read goes, so that the buffer does not grow
    received_.erase(received_.begin(),
                    received_.begin() + static_cast<std::ptrdiff_t>(received_taken_));
    received_taken_ = 0;
  }
  if (modern_) {
    std::vector<std::uint8_t> translated;
    modern_->TranslateInput(bytes, translated);
    received_.insert(received_.end(), translated.begin(), translated.end());
    return;
  }
  received_.insert(received_.end(), bytes.begin(), bytes.end());
}

bool FdChannel::ReadAhead(bool force) {
  if (carrier_lost_) return false;
  auto now = CoarseNow();
  if (!force && now - last_empty_look_ < QuietLookTime) return false;
  pollfd descriptor{read_fd_, POLLIN, 0};
  if (poll(&descriptor, 1, 0) <= 0) {
    last_empty_look_ = now;
    return false;
  }
  return ReadEvents(descriptor.revents);
}

bool FdChannel::ReadEvents(short events) {
  if ((events & POLLIN) == 0) {
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) LoseCarrier();
    return false;
  }
  std::uint8_t chunk[ReadChunkSize];
  ssize_t count = read(read_fd_, chunk, sizeof chunk);
  if (count > 0) {
    Decode(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(count)));
    return true;
  }
  if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) LoseCarrier();
  return false;
}

void FdChannel::WritePending() {
  while (OutputWaiting() && !carrier_lost_) {
    const std::uint8_t* data = output_.data() + pending_sent_;
    std::size_t size = PendingSize();
    ssize_t count = -1;
    if (write_is_socket_) {
      count = send(write_fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      // An inherited terminal or pipe stays in blocking mode (it is shared with the program
      // that started us): write only what poll says there is room for, a piece at a time.
      pollfd descriptor{write_fd_, POLLOUT, 0};
      if (poll(&descriptor, 1, 0) > 0 && (descriptor.revents & POLLOUT) != 0) {
        count = write(write_fd_, data, std::min<std::size_t>(size, 1024));
      } else if ((descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        LoseCarrier();
        break;
      } else {
        errno = EAGAIN;
      }
    }
    if (count > 0) {
      pending_sent_ += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) LoseCarrier();  // EPIPE, EIO...
    break;  // the line is full: the rest goes when it has room
  }
  if (!OutputWaiting() || carrier_lost_) {
    PurgeOutput();
  } else if (pending_sent_ >= pending_end_ / 2) {
    std::copy(output_.begin() + static_cast<std::ptrdiff_t>(pending_sent_),
              output_.begin() + static_cast<std::ptrdiff_t>(pending_end_), output_.begin());
    pending_end_ -= pending_sent_;
    pending_sent_ = 0;
  }
  UpdateLane();
}

void FdChannel::UpdateLane() {
  const bool bytes_pass =
      !encode_utf8_ && !modern_ && !carrier_lost_ && !given_up_ && !holds_output_back_;
  lane_end_ = bytes_pass ? std::min(output_.size(), pending_sent_ + OutputBufferSize - 1) : 0;
}

void FdChannel::LoseCarrier() {
  carrier_lost_ = true;
  pending_sent_ = pending_end_ = 0;
  UpdateLane();
}

void FdChannel::FinalFlush() {
  auto give_up =
      std::chrono::steady_clock::now() + (given_up_ ? std::chrono::seconds(0) : FinalFlushLimit);
  for (WritePending(); OutputWaiting() && !carrier_lost_; WritePending()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd descriptor{write_fd_, POLLOUT, 0};
    poll(&descriptor, 1, static_cast<int>(left.count()));
  }
  PurgeOutput();
}

}  // namespace platform
