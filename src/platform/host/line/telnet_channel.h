#pragma once
// A telnet caller on a connected socket (handed over by a BBS, or accepted by TcpListener). The
// channel offers ECHO, SUPPRESS-GO-AHEAD and BINARY, answers the client's negotiation, takes
// every telnet command out of the input, doubles byte 255 on output, and reads CR NUL and CR LF
// from the client as one CR. A connection silent for a while is probed with a NOP, so that a
// caller who vanished shows as a lost carrier.

#include <chrono>
#include <cstdint>
#include <span>

#include "platform/host/line/fd_channel.h"

struct telnet_t;
union telnet_event_t;

namespace platform {

inline constexpr std::chrono::milliseconds TelnetProbeInterval{30000};
// Data the caller's end has not acknowledged for this long (a probe to a caller who vanished)
// breaks the connection.
inline constexpr std::chrono::milliseconds TelnetUnacknowledgedLimit{60000};

class TelnetChannel final : public FdChannel {
 public:
  TelnetChannel(int socket_fd, bool owns_descriptor,
                std::chrono::milliseconds probe_interval = TelnetProbeInterval,
                std::chrono::milliseconds unacknowledged_limit = TelnetUnacknowledgedLimit);
  ~TelnetChannel() override;

  bool Carrier() override;

 protected:
  void Encode(std::span<const std::uint8_t> bytes) override;
  void Decode(std::span<const std::uint8_t> raw) override;

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void ReceiveData(std::span<const std::uint8_t> data);

  telnet_t* telnet_ = nullptr;
  bool after_cr_ = false;
  bool receiving_ = false;  // inside telnet_recv
  bool answered_ = false;   // the library queued an answer while receiving
  std::chrono::milliseconds probe_interval_;
  std::chrono::steady_clock::time_point last_heard_ = std::chrono::steady_clock::now();
};

}  // namespace platform
