#pragma once
// A channel in memory, for tests: what the program sends collects in Sent (as far as Room
// lets it), what the test puts into Incoming is received, the carrier and clear-to-send are
// whatever the test sets, and every line setting is recorded in Lines.

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/line/channel.h"

namespace platform {

class MemoryChannel final : public Channel {
 public:
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    std::size_t n = 0;
    while (n < buffer.size() && !Incoming.empty()) {
      buffer[n++] = static_cast<std::uint8_t>(Incoming.front());
      Incoming.pop_front();
    }
    return n;
  }
  bool ByteWaiting() override { return !Incoming.empty(); }
  // Takes bytes while Room lasts (a line that is full takes none).
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    std::size_t taken = std::min(bytes.size(), Room);
    Sent.append(reinterpret_cast<const char*>(bytes.data()), taken);
    if (Room != Unlimited) Room -= taken;
    return taken;
  }
  bool Carrier() override { return CarrierUp; }
  void Hangup() override { CarrierUp = false; }
  bool ClearToSend() override { return ClearToSendUp; }
  void SetLine(std::int32_t rate_bps, int data_bits, char parity, int stop_bits) override {
    Lines.push_back({rate_bps, data_bits, parity, stop_bits});
  }

  void Type(std::string_view keys) { Incoming.insert(Incoming.end(), keys.begin(), keys.end()); }
  std::string TakeSent() { return std::exchange(Sent, {}); }

  std::string Sent;
  std::deque<char> Incoming;
  bool CarrierUp = true;
  bool ClearToSendUp = true;
  static constexpr std::size_t Unlimited = static_cast<std::size_t>(-1);
  std::size_t Room = Unlimited;
  struct LineSetting {
    std::int32_t RateBps = 0;
    int DataBits = 0;
    char Parity = 'N';
    int StopBits = 0;
    bool operator==(const LineSetting&) const = default;
  };
  std::vector<LineSetting> Lines;  // every SetLine, in order
};

}  // namespace platform
