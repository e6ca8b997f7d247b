#include "platform/host/line/telnet_channel.h"

#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {
namespace {

// What the door agrees to when the client asks: it echoes, suppresses go-ahead and sends and
// receives binary; the client may suppress go-ahead and send binary; nothing else.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetChannel::TelnetChannel(int socket_fd, bool owns_descriptor,
                             std::chrono::milliseconds probe_interval,
                             std::chrono::milliseconds unacknowledged_limit)
    : FdChannel(socket_fd, socket_fd, owns_descriptor), probe_interval_(probe_interval) {
  auto limit_ms = static_cast<unsigned int>(unacknowledged_limit.count());
  setsockopt(socket_fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &limit_ms, sizeof limit_ms);
  EncodesOnly(TELNET_IAC);  // doubled in the data; the protocol passes every other byte
  telnet_ = telnet_init(Options, &TelnetChannel::OnEvent, 0, this);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  WritePending();
}

TelnetChannel::~TelnetChannel() {
  FinalFlush();
  telnet_free(telnet_);
}

bool TelnetChannel::Carrier() {
  if (!FdChannel::Carrier()) return false;
  auto now = std::chrono::steady_clock::now();
  if (now - last_heard_ >= probe_interval_) {
    last_heard_ = now;
    telnet_iac(telnet_, TELNET_NOP);
    WritePending();
  }
  return !CarrierLost();
}

WaitClock::time_point TelnetChannel::NextLook() const {
  // The probe is sent by the carrier check that the wake-up leads to.
  return CarrierLost() ? NoDeadline : last_heard_ + probe_interval_;
}

void TelnetChannel::Encode(std::span<const std::uint8_t> bytes) {
  // Only queues: the event handler must not wait or end the program inside the library.
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TelnetChannel::Decode(std::span<const std::uint8_t> raw) {
  last_heard_ = std::chrono::steady_clock::now();
  filtered_.clear();
  filter_.Filter(raw, filtered_);
  receiving_ = true;
  answered_ = false;
  telnet_recv(telnet_, reinterpret_cast<const char*>(filtered_.data()), filtered_.size());
  receiving_ = false;
  if (answered_) WritePending();  // negotiation answers go out at once
}

void TelnetChannel::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* channel = static_cast<TelnetChannel*>(self);
  auto bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(event->data.buffer), event->data.size);
  switch (event->type) {
    case TELNET_EV_DATA:
      channel->ReceiveData(bytes);
      break;
    case TELNET_EV_SEND:
      channel->QueueRaw(bytes);
      channel->answered_ = channel->answered_ || channel->receiving_;
      break;
    case TELNET_EV_WILL:
      channel->remote_options_.set(event->neg.telopt);
      break;
    case TELNET_EV_WONT:
      channel->remote_options_.reset(event->neg.telopt);
      break;
    case TELNET_EV_DO:
      channel->local_options_.set(event->neg.telopt);
      break;
    case TELNET_EV_DONT:
      channel->local_options_.reset(event->neg.telopt);
      break;
    default:
      break;  // commands and negotiation never reach the game
  }
}

void TelnetChannel::ReceiveData(std::span<const std::uint8_t> data) {
  for (std::uint8_t byte : data) {
    if (after_cr_ && (byte == 0 || byte == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = byte == '\r';
    Deliver(std::span(&byte, 1));
  }
}

}  // namespace platform
