// Drive letters and directory changes as DOS makes them, on directories of the host.

#include "platform/dos/dos_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;

class DriveLetters : public unit_test::HostFixture {
 protected:
  // C: is temporary/c (holding the current directory temporary/c/bbs), D: is temporary/d.
  DriveLetters() {
    for (const char* directory : {"c/bbs/lord", "c/other", "d/Lord/VESPERAL"})
      fs::create_directories(temporary.Path() / directory);
    platform::MapDrive('C', (temporary.Path() / "c").string());
    platform::MapDrive('d', (temporary.Path() / "d").string());
    fs::current_path(temporary.Path() / "c" / "bbs");
  }

  fs::path Here() const {
    return fs::relative(fs::current_path(), fs::canonical(temporary.Path()));
  }

  tools::TemporaryDirectory temporary;
};

TEST_F(DriveLetters, ChangesOfDirectoryAndDrive) {
  struct Step {
    const char* Typed;
    std::uint16_t Code;
    const char* Then;  // the current directory afterwards, below the temporary one
    char Drive;
  };
  for (const Step& step : std::vector<Step>{
           {"LORD", 0, "c/bbs/lord", 'C'},
           {"..", 0, "c/bbs", 'C'},
           {"\\OTHER", 0, "c/other", 'C'},                     // from the current drive's root
           {"d:\\lord\\vesperal", 0, "d/Lord/VESPERAL", 'D'},  // names in any case
           {"C:", 0, "c/other", 'C'},                          // drive C's own current directory
           {"D:..", 0, "d/Lord", 'D'},                         // from drive D's current directory
           {"Q:\\LORD", 15, "d/Lord", 'D'},                    // a drive that is not mapped
           {"C:\\NOSUCH", 3, "d/Lord", 'D'},                   // nothing changes on a failure
           {"", 3, "d/Lord", 'D'},
           {"/bbs/lord", 3, "d/Lord", 'D'},  // D:'s root, which has no bbs
       }) {
    SCOPED_TRACE(step.Typed);
    EXPECT_EQ(platform::TryChangeDirectory(step.Typed), step.Code);
    EXPECT_EQ(Here(), fs::path(step.Then));
    EXPECT_EQ(platform::CurrentDrive(), step.Drive);
  }
}

TEST_F(DriveLetters, NoDriveHoldsTheCurrentDirectory) {
  fs::current_path(temporary.Path());
  EXPECT_EQ(platform::CurrentDrive(), std::nullopt);
  // A leading separator then starts from the root of the file system.
  std::string absolute = (temporary.Path() / "d" / "LORD").string();
  EXPECT_EQ(platform::TryChangeDirectory(absolute), 0);
  EXPECT_EQ(Here(), fs::path("d/Lord"));
  EXPECT_EQ(platform::CurrentDrive(), 'D');
}

}  // namespace
