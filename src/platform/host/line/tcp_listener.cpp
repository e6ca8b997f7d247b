#include "platform/host/line/tcp_listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/host/line/wait_sources.h"

namespace platform {
namespace {

// A TCP port number, 1 to 65535; 0 when the text is none.
std::uint16_t PortNumber(const std::string& text) {
  unsigned int number = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (failure != std::errc() || end != text.data() + text.size() || number > 65535) return 0;
  return static_cast<std::uint16_t>(number);
}

int Listen(const std::string& host, const std::string& port, std::string& error) {
  // The resolver would take 99999 as 34463 and 0 as any free port: a port nobody can find.
  if (PortNumber(port) == 0) {
    error = "the port must be a number from 1 to 65535";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int status = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      status != 0) {
    error = gai_strerror(status);
    return -1;
  }
  int listener = -1;
  for (addrinfo* address = found; address != nullptr && listener < 0; address = address->ai_next) {
    listener =
        socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (listener < 0) continue;
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listener, address->ai_addr, address->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      error = std::strerror(errno);
      close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(found);
  return listener;
}

}  // namespace

std::unique_ptr<TelnetChannel> AcceptTelnetCaller(const std::string& host, const std::string& port,
                                                  std::string& error) {
  std::string bare_host = host;
  if (bare_host.size() >= 2 && bare_host.front() == '[' && bare_host.back() == ']')
    bare_host = bare_host.substr(1, bare_host.size() - 2);
  int listener = Listen(bare_host, port, error);
  if (listener < 0) return nullptr;
  // Closed and forgotten by the loop however the wait ends, also when the sysop ends the
  // program during it.
  struct Listening {
    int Fd = -1;
    WaitSourceId Source = 0;
    ~Listening() {
      ShowWaitNotice("");
      RemoveWaitSource(Source);
      close(Fd);
    }
  } listening{listener, AddWaitSource(WaitSource{listener, POLLIN, nullptr, nullptr})};
  ShowWaitNotice("Waiting for a telnet caller on " + host + ":" + port);
  int caller = -1;
  while (caller < 0) {
    WaitForEvent();
    pollfd descriptor{listener, POLLIN, 0};
    if (poll(&descriptor, 1, 0) > 0) caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int on = 1;
  // Output is gathered into large writes already; small answers must not wait for an ACK.
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<TelnetChannel>(caller, true);
}

}  // namespace platform
