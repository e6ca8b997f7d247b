#pragma once
// The caller's raw telnet input before the telnet library sees it. A subnegotiation passes only
// for an option in effect and only up to a length limit; every other byte passes unchanged. The
// library acts on whatever subnegotiation it is handed, agreed or not (a COMPRESS2 one would
// switch it to inflating all later input), whereas RFC 1143 has a subnegotiation for an option
// that is not in effect ignored.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform {

inline constexpr std::size_t TelnetSubnegotiationLimit = 512;

class TelnetInputFilter {
 public:
  using OptionInEffect = std::function<bool(std::uint8_t option)>;
  explicit TelnetInputFilter(OptionInEffect in_effect,
                             std::size_t limit_bytes = TelnetSubnegotiationLimit);

  // Appends to `passed` what of `raw` the library may see. A subnegotiation is held back until
  // its end, so it may be split over any number of calls.
  void Filter(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& passed);

 private:
  enum class State {
    Data,
    Command,
    Option,
    SubnegotiationOption,
    Subnegotiation,
    SubnegotiationIac
  };
  void Command(std::uint8_t byte, std::vector<std::uint8_t>& passed);
  void EndSubnegotiation(std::vector<std::uint8_t>& passed);

  OptionInEffect in_effect_;
  std::size_t limit_bytes_;
  State state_ = State::Data;
  std::vector<std::uint8_t> held_;  // the subnegotiation so far, from its IAC SB
  bool dropping_ = false;           // the held subnegotiation is not let through
};

}  // namespace platform
