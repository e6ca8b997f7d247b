#pragma once
// A telnet caller on a connected socket (handed over by a BBS, or accepted by TcpListener). The
// channel offers ECHO, SUPPRESS-GO-AHEAD and BINARY, answers the client's negotiation, takes
// every telnet command out of the input, doubles byte 255 on output, and reads CR NUL and CR LF
// from the client as one CR. Subnegotiations for options not in effect are ignored, and so is
// any that is longer than a sane limit. A connection silent for a while is probed with a NOP, so
// that a caller who vanished shows as a lost carrier.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/line/fd_channel.h"
#include "platform/host/line/telnet_input_filter.h"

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
  WaitClock::time_point NextLook() const override;

 protected:
  void Encode(std::span<const std::uint8_t> bytes) override;
  void Decode(std::span<const std::uint8_t> raw) override;

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void ReceiveData(std::span<const std::uint8_t> data);

  telnet_t* telnet_ = nullptr;
  std::bitset<256> local_options_;   // options in effect on the door's side
  std::bitset<256> remote_options_;  // options in effect on the caller's side
  TelnetInputFilter filter_{[this](std::uint8_t option) {
    return local_options_.test(option) || remote_options_.test(option);
  }};
  std::vector<std::uint8_t> filtered_;
  bool after_cr_ = false;
  bool receiving_ = false;  // inside telnet_recv
  bool answered_ = false;   // the library queued an answer while receiving
  std::chrono::milliseconds probe_interval_;
  std::chrono::steady_clock::time_point last_heard_ = std::chrono::steady_clock::now();
};

}  // namespace platform
