// The port map that decodes I/O addresses: each UART's eight registers at its base, the
// controllers' ports, and nothing else, also above the decoded range, where the bus is empty.

#include <gtest/gtest.h>

#include "host_fixture.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

namespace {

using platform::In;
using platform::Out;

class IoPortMap : public unit_test::HostFixture {};

TEST_F(IoPortMap, EachRegisterAnswersAtItsOwnAddressOnly) {
  constexpr std::uint16_t Scratch = 7, Lcr = 3;
  for (int i = 0; i < platform::ComUartCount; ++i) {
    const std::uint16_t base = platform::ComUartBase[i];
    Out(base + Scratch, static_cast<std::uint8_t>(0x40 + i));
    Out(base + Lcr, static_cast<std::uint8_t>(0x03 + 8 * i));
  }
  for (int i = 0; i < platform::ComUartCount; ++i) {
    const std::uint16_t base = platform::ComUartBase[i];
    EXPECT_EQ(In(base + Scratch), 0x40 + i) << "COM" << i + 1;
    EXPECT_EQ(In(base + Lcr), 0x03 + 8 * i) << "COM" << i + 1;
    // The same register with an address bit above the decoded range set is no device.
    for (std::uint16_t alias : {0x0400, 0x1000, 0x8000}) {
      Out(base + Scratch + alias, 0x12);
      EXPECT_EQ(In(base + Scratch + alias), 0xFF) << std::hex << base + Scratch + alias;
    }
  }
  EXPECT_EQ(In(0x3F8 + Scratch), 0x40) << "no write above the range reached COM1";
  Out(platform::SlavePicMask, 0xA5);
  EXPECT_EQ(In(platform::SlavePicMask), 0xA5);
  EXPECT_EQ(In(0xFFFF), 0xFF);
}

}  // namespace
