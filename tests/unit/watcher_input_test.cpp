// What a watcher sends over the console socket: keys, and its terminal's size, apart again at
// the door however the bytes were cut into reads.

#include "platform/host/console/watcher_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::WatcherInputDecoder;
using platform::WatcherKeys;
using platform::WatcherSize;

TEST(WatcherInput, KeysAndSizesComeApartAtEveryCut) {
  const std::string keys = std::string("a\x1b[A\xFF\xFF") + '\0' + "S\x03z";
  const std::string sent = WatcherKeys("a\x1b[A") + WatcherSize(80, 24) +
                           WatcherKeys(std::string("\xFF\xFF") + '\0' + "S\x03") +
                           WatcherSize(70, 20) + WatcherKeys("z");
  for (std::size_t cut = 0; cut <= sent.size(); ++cut) {
    WatcherInputDecoder decoder;
    std::string got = decoder.Keys(std::string_view(sent).substr(0, cut));
    got += decoder.Keys(std::string_view(sent).substr(cut));
    EXPECT_EQ(got, keys) << "cut at " << cut;
    int columns = 0, rows = 0;
    ASSERT_TRUE(decoder.TakeSize(columns, rows)) << "cut at " << cut;
    EXPECT_EQ(columns, 70);
    EXPECT_EQ(rows, 20);
    EXPECT_FALSE(decoder.TakeSize(columns, rows)) << "taken once";
  }
}

TEST(WatcherInput, SizesAreKeptToOneByteAndUnknownCommandsDropped) {
  struct Case {
    int columns, rows;
    int sent_columns, sent_rows;
  };
  for (Case c : {Case{80, 24, 80, 24}, Case{0, -3, 1, 1}, Case{300, 1000, 255, 255}}) {
    WatcherInputDecoder decoder;
    EXPECT_EQ(decoder.Keys(WatcherSize(c.columns, c.rows)), "");
    int columns = 0, rows = 0;
    ASSERT_TRUE(decoder.TakeSize(columns, rows));
    EXPECT_EQ(columns, c.sent_columns);
    EXPECT_EQ(rows, c.sent_rows);
  }
  WatcherInputDecoder decoder;
  EXPECT_EQ(decoder.Keys("x\xFFQy"), "xy");
  int columns = 0, rows = 0;
  EXPECT_FALSE(decoder.TakeSize(columns, rows));
  // A size of nothing (as no watcher sends it) changes nothing.
  EXPECT_EQ(decoder.Keys(std::string("\xFFS", 2) + std::string(2, '\0') + "k"), "k");
  EXPECT_FALSE(decoder.TakeSize(columns, rows));
}

}  // namespace
