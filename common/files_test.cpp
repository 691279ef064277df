/*
 * Checks reading, replacing and locking on real files, each test in a temporary folder of its own
 * that goes away with it.
 */
#include "common/files.h"

#include <thread>

#include <gmock/gmock.h>

namespace qm::files {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(Files, ReadsRangesAndNamesWhatItCannotRead) {
  const TempDir folder;
  replace(folder / "f", "0123456789");
  EXPECT_EQ(read(folder / "f", 3, 4), "3456");
  EXPECT_EQ(read(folder / "f", 8, 100), "89");
  EXPECT_EQ(read(folder / "f", 99), "");
  EXPECT_EQ(try_read(folder / "missing"), std::nullopt);
  // A folder can be opened for reading but not read, so this tests an error raised after opening.
  EXPECT_THAT([&] { read(folder.path()); },
              ThrowsMessage<std::system_error>(HasSubstr(folder.path().string())));
}

TEST(Files, AReaderNeverMeetsHalfAReplacement) {
  const TempDir folder;
  // Different letters and lengths make a mixed or cut-off content match neither.
  const std::string first(100'000, 'a');
  const std::string second(50'000, 'b');
  replace(folder / "f", first);
  // Declared last, so it is stopped and joined before the folder and the strings go.
  const std::jthread reader([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      const std::string content = read(folder / "f");
      ASSERT_TRUE(content == first || content == second);
    }
  });
  for (int i = 0; i < 20; ++i) replace(folder / "f", i % 2 == 0 ? second : first);
}

TEST(Files, AFailedReplacementLeavesNothingBehind) {
  const TempDir folder;
  fs::create_directory(folder / "taken");
  EXPECT_THROW(replace(folder / "taken", "x"), std::system_error);
  // The one entry is `taken` itself, so the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(Files, ALockHasOneHolder) {
  const TempDir folder;
  {
    const Lock held = Lock::acquire(folder / "lock");
    EXPECT_FALSE(Lock::try_acquire(folder / "lock"));
  }
  EXPECT_TRUE(Lock::try_acquire(folder / "lock"));
}

}  // namespace
}  // namespace qm::files
