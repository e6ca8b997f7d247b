#pragma once
// A channel in memory, for tests: what the program sends collects in Sent, what the test puts
// into Incoming is received, and the carrier is whatever the test sets.

#include <deque>
#include <string>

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
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    Sent.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes.size();
  }
  bool Carrier() override { return CarrierUp; }
  bool ClearToSend() override { return ClearToSendUp; }

  void Type(std::string_view keys) { Incoming.insert(Incoming.end(), keys.begin(), keys.end()); }
  std::string TakeSent() { return std::exchange(Sent, {}); }

  std::string Sent;
  std::deque<char> Incoming;
  bool CarrierUp = true;
  bool ClearToSendUp = true;
};

}  // namespace platform
