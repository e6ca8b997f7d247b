// The telnet input filter: what of the caller's raw bytes the telnet library may see.

#include "platform/host/line/telnet_input_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr std::uint8_t Naws = 31;  // the one option in effect here

// One filter takes all the pieces in turn, so a sequence split between two of them tests what the
// filter remembers from call to call.
std::string Filtered(const std::vector<std::string>& pieces, std::size_t limit_bytes = 16) {
  platform::TelnetInputFilter filter([](std::uint8_t option) { return option == Naws; },
                                     limit_bytes);
  std::vector<std::uint8_t> passed;
  for (const std::string& piece : pieces)
    filter.Filter(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()),
                  passed);
  return std::string(passed.begin(), passed.end());
}

TEST(TelnetInputFilter, LetsThroughOnlySubnegotiationsOfOptionsInEffectAndOfSaneLength) {
  // A window size of 80 (0x0050) by 25 (0x0019). The `s` suffix is needed because the text holds
  // zero bytes, at the first of which a plain literal would end.
  const std::string naws = "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"s;
  // With the limit of 16, 13 data bytes pass and 14 are dropped. In the huge case the 99999 bytes
  // of 255 make 49999 doubled pairs and one left over, which together with 0xF0 ends the
  // subnegotiation, so "k" is data again. When another command breaks in, a subnegotiation being
  // passed is closed with an added IAC SE before that command; of a dropped one, only the command
  // gets through.
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string passed;
  } cases[] = {
      {"data and commands", {"ab\xFF\xF1\xFF\xFD\x01\xFF\xFF"s}, "ab\xFF\xF1\xFF\xFD\x01\xFF\xFF"s},
      {"an option byte of 255 or 250",
       {"\xFF\xFB\xFF"
        "a\xFF\xFD\xFA"
        "b"s},
       "\xFF\xFB\xFF"
       "a\xFF\xFD\xFA"
       "b"s},
      {"an option in effect", {"a" + naws + "b"}, "a" + naws + "b"},
      {"split anywhere",
       {"a\xFF", "\xFA", "\x1F\x00\x50"s, "\x00\x19\xFF"s,
        "\xF0"
        "b"s},
       "a" + naws + "b"},
      {"an unagreed COMPRESS2",
       {"\xFF\xFA\x56\xFF\xF0"
        "abc"s},
       "abc"},
      {"an unagreed one with data", {"x\xFF\xFA\x18\x00xterm\xFF\xF0y"s}, "xy"},
      {"a doubled IAC inside",
       {"\xFF\xFA\x1F\xFF\xFF\x01\xFF\xF0"s},
       "\xFF\xFA\x1F\xFF\xFF\x01\xFF\xF0"s},
      {"as long as the limit",
       {"\xFF\xFA\x1F" + std::string(13, 'n') + "\xFF\xF0"s},
       "\xFF\xFA\x1F" + std::string(13, 'n') + "\xFF\xF0"s},
      {"longer than the limit",
       {"\xFF\xFA\x1F" + std::string(14, 'n') +
        "\xFF\xF0"
        "k"s},
       "k"},
      {"a huge one in pieces",
       {"\xFF\xFA\x1F", std::string(100000, 'n'), std::string(99999, '\xFF'),
        "\xF0"
        "k"s},
       "k"},
      {"ended by another command",
       {"\xFF\xFA\x1F\x01\xFF\xF1"
        "a"s},
       "\xFF\xFA\x1F\x01\xFF\xF0\xFF\xF1"
       "a"s},
      {"unagreed, ended by another command",
       {"\xFF\xFA\x56\x01\xFF\xFD\x01"
        "a"s},
       "\xFF\xFD\x01"
       "a"s},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.pieces), c.passed) << c.what;
}

}  // namespace
