#pragma once
// Waits for one telnet caller on a TCP address, for a door that runs as its own small server.

#include <memory>
#include <string>

#include "platform/host/line/telnet_channel.h"

namespace platform {

// Listens on host:port (an IPv6 host may be written in brackets), waits for the first caller
// and returns the telnet channel to them; the listening socket is closed then. nullptr, with
// the reason in error, when the address cannot be listened on.
std::unique_ptr<TelnetChannel> AcceptTelnetCaller(const std::string& host, const std::string& port,
                                                  std::string& error);

}  // namespace platform
