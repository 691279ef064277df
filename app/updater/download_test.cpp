#include <atomic>

#include <gmock/gmock.h>
#include <sys/resource.h>

#include "app/updater/test_fixture.h"
#include "app/updater/updater.h"
#include "common/digest.h"
#include "common/testing/clocks.h"
#include "common/text.h"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

class Download : public ::testing::Test, public test::Fixture {
 protected:
  // An archive of `size` bytes offered as it is, changed as `change` says.
  json::Object offered(std::size_t size, const std::function<void(json::Object&)>& change = {}) {
    // The content depends on the size alone, so a test can call bytes again with the same size to
    // get the expected file.
    const std::string archive = bytes(size);
    json::Object offer =
        standin::offer_for(config.channel, "1.3", service.put_file("a.zip", archive), archive);
    if (change) change(offer);
    return offer;
  }

  static std::string bytes(std::size_t size) {
    std::string text(size, '\0');
    // The pattern repeats every 251 bytes, which is no power of two, so a lost or swapped block of
    // a usual buffer size changes the content.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 251);
    return text;
  }

  // Uses config from the Fixture base, which is built before this member.
  fs::path dest = config.home / "update" / "Quillmoor-1.3-mac.zip";
  qm::test::FakeClock clock;
};

TEST_F(Download, KeepsAnArchiveOfTheOfferedSizeAndDigestAndCountsItsBytes) {
  Updater updater(config, clock);
  updater.download(offered(200'000), dest);
  EXPECT_EQ(files::read(dest), bytes(200'000));
  EXPECT_FALSE(fs::exists(dest.string() + ".part"));
  // Progress stays at 99 with every byte received, as download itself does not report the end.
  EXPECT_EQ(updater.state(), (Progress{.progress = 99, .got = 200'000, .size = 200'000}));

  // An offer without a size, and one whose digest is in capitals.
  Updater unsized(config, clock);
  // Without a size there is nothing to take a percentage of, so progress stays 0 while got still
  // counts.
  unsized.download(offered(1000, [](json::Object& offer) { offer.erase("size"); }), dest);
  EXPECT_EQ(unsized.state(), (Progress{.progress = 0, .got = 1000, .size = 0}));
  unsized.download(offered(1000,
                           [](json::Object& offer) {
                             offer["sha256"] = text::upper(offer["sha256"].as_string());
                             // The size as text must be read like the number 1000.
                             offer["size"] = "1000";
                           }),
                   dest);
  EXPECT_EQ(files::read(dest), bytes(1000));
}

TEST_F(Download, ADamagedArchiveLeavesNoFileAndTheOldOneAsItWas) {
  fs::create_directories(dest.parent_path());
  // An existing archive at the destination shows whether a failed download touches it.
  files::replace(dest, "the archive of before");
  const auto archive_of_size = [](std::int64_t size) {
    return [size](json::Object& offer) { offer["size"] = size; };
  };
  // The cases fail at different points: 4999 is exceeded while pieces arrive, 5001 is missed at
  // the end, the two digest cases fail in the final comparison, and the empty archive fails
  // because no byte came.
  const std::vector<std::pair<std::string, json::Object>> cases = {
      {"other digest", offered(5000, [](json::Object& o) { o["sha256"] = std::string(64, 'a'); })},
      {"no digest", offered(5000, [](json::Object& o) { o.erase("sha256"); })},
      {"shorter than offered", offered(5000, archive_of_size(5001))},
      {"longer than offered", offered(100'000, archive_of_size(4999))},
      {"empty", offered(0, [](json::Object& o) { o.erase("size"); })},
  };
  for (const auto& [name, offer] : cases) {
    Updater updater(config, clock);
    EXPECT_THAT([&] { updater.download(offer, dest); },
                ::testing::ThrowsMessage<std::runtime_error>(std::string(DAMAGED)))
        << name;
    EXPECT_EQ(files::read(dest), "the archive of before") << name;
    EXPECT_FALSE(fs::exists(dest.string() + ".part")) << name;
  }
}

TEST_F(Download, RequestFailuresAndUnusableOffersPassOnTheirOwnDescription) {
  Updater updater(config, clock);
  json::Object missing = offered(10);
  missing["url"] = service.url("/files/none.zip");
  EXPECT_THAT([&] { updater.download(missing, dest); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("HTTP 404")));
  EXPECT_FALSE(fs::exists(dest.string() + ".part"));

  // The quotes are part of the expected text because the error shows the size as JSON.
  EXPECT_THAT(
      [&] { updater.download(offered(10, [](json::Object& o) { o["size"] = "ten"; }), dest); },
      ::testing::ThrowsMessage<std::invalid_argument>(HasSubstr("\"ten\"")));
  EXPECT_ANY_THROW(updater.download(offered(10, [](json::Object& o) { o.erase("url"); }), dest));
  // None of the three failed downloads may have created the destination.
  EXPECT_FALSE(fs::exists(dest));
}

// Every reading of the time is `step` later than the one before.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(Duration step) : step_(step) {}
  // Both kinds of reading share one counter, so a reading by any user of the clock moves the time
  // on.
  WallTime now() const override { return start_ + ++ticks_ * step_; }
  Instant monotonic() const override { return Instant{} + ++ticks_ * step_; }
  // Returns at once without sleeping, whatever duration is asked for.
  bool wait(const Event& event, Duration) override { return event.is_set(); }

 private:
  const Duration step_;
  const WallTime start_ = std::chrono::system_clock::now();
  // Mutable because the readings are const, and atomic so that several threads may take them.
  mutable std::atomic<int> ticks_ = 0;
};

TEST_F(Download, StopsAtTheFirstPieceAfterHalfAnHour) {
  // The deadline lies three steps after the reading that sets it. The third later reading only
  // equals it, so the fourth piece at the latest is too late.
  SteppingClock slow(DOWNLOAD_MAX / 3);
  Updater updater(config, slow);
  EXPECT_THAT([&] { updater.download(offered(2'000'000), dest); },
              ::testing::ThrowsMessage<std::runtime_error>(std::string(TOO_SLOW)));
  EXPECT_FALSE(fs::exists(dest.string() + ".part"));
  // A piece is counted before the deadline is checked, so got is above 0, and a value below the
  // full size shows that the transfer was cut short.
  EXPECT_GT(updater.state().got, 0);
  EXPECT_LT(updater.state().got, 2'000'000);
}

// This is the highest value the process has reached so far and it never falls, so the difference
// of two readings shows only a new peak.
long peak_kilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(Download, MemoryDoesNotGrowWithTheArchive) {
  constexpr std::int64_t SIZE = std::int64_t{192} << 20;
  // Each byte follows from its offset, so the server can produce the archive without holding it in
  // memory.
  const auto byte_at = [](std::int64_t offset) { return static_cast<char>(offset * 31 % 253); };
  Digest digest(Digest::Kind::sha256);
  std::string piece;
  for (std::int64_t offset = 0; offset < SIZE; ++offset) {
    piece.push_back(byte_at(offset));
    // Hashes in pieces of 64 KiB, and exchange leaves piece empty for the next. 192 MiB make
    // exactly 3072 of them, so the add after the loop gets an empty rest.
    if (piece.size() == 65536) digest.add(std::exchange(piece, {}));
  }
  digest.add(piece);
  standin::StreamingServer server(SIZE, byte_at);
  const json::Object offer{{"url", server.url()}, {"size", SIZE}, {"sha256", digest.finish()}};

  Updater updater(config, clock);
  // Taken after the digest is computed, so that the test's own preparation is already part of the
  // starting value.
  const long before = peak_kilobytes();
  updater.download(offer, dest);
  EXPECT_EQ(files::size(dest), SIZE);
  const long growth = peak_kilobytes() - before;
  RecordProperty("peak_growth_kilobytes", static_cast<int>(growth));
  EXPECT_LT(growth, 48 * 1024) << "kilobytes more at the peak";
}

}  // namespace
}  // namespace qm::updater
