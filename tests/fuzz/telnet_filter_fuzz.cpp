// The telnet input filter on any bytes, split at places the fuzzer picks: the result does not
// depend on the split, and what it lets through never makes the telnet library decompress
// (no option is in effect, so no subnegotiation may pass).

// clang-format off
#include <cstddef>  // before libtelnet.h, which uses size_t without including it
#include <libtelnet.h>
// clang-format on

#include <cstdlib>
#include <vector>

#include "platform/host/line/telnet_input_filter.h"

namespace {

const telnet_telopt_t NoOptions[] = {{-1, 0, 0}};

void OnEvent(telnet_t*, telnet_event_t* event, void*) {
  if (event->type == TELNET_EV_COMPRESS || event->type == TELNET_EV_SUBNEGOTIATION) std::abort();
}

std::vector<std::uint8_t> Filtered(std::span<const std::uint8_t> raw, std::size_t split_every) {
  platform::TelnetInputFilter filter([](std::uint8_t) { return false; }, 64);
  std::vector<std::uint8_t> passed;
  for (std::size_t at = 0; at < raw.size(); at += split_every)
    filter.Filter(raw.subspan(at, std::min(split_every, raw.size() - at)), passed);
  return passed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t split_every = data[0] % 16 + 1;
  std::span<const std::uint8_t> raw(data + 1, size - 1);
  std::vector<std::uint8_t> whole = Filtered(raw, raw.size() + 1);
  if (Filtered(raw, split_every) != whole) std::abort();
  telnet_t* telnet = telnet_init(NoOptions, OnEvent, 0, nullptr);
  telnet_recv(telnet, reinterpret_cast<const char*>(whole.data()), whole.size());
  telnet_free(telnet);
  return 0;
}
