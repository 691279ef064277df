#include <gmock/gmock.h>

#include "app/updater/swap_script.h"
#include "app/updater/test_fixture.h"
#include "app/updater/updater.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "common/testing/zip.h"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::StartsWith;

class Install : public ::testing::Test, public test::Fixture {
 protected:
  // Runs one installation and says whether it asked the app to quit.
  bool run(Updater& updater) {
    bool quit = false;
    updater.install([&] { quit = true; });
    return quit;
  }

  void expect_app_whole() {
    EXPECT_EQ(files::read(bundle / "Contents" / "MacOS" / "Quillmoor"), "old program");
    EXPECT_FALSE(fs::exists(bundle.string() + ".old"));
  }

  qm::test::FakeClock clock;
};

TEST_F(Install, EachRefusalLeavesTheAppWholeWithItsMessage) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    ::testing::Matcher<std::string> error;
  };
  const std::string good = standin::bundle_zip();
  const std::vector<Case> cases = {
      {"no offer", [&] { service.set_reply(R"({"ok": false})"); }, std::string(NEWEST)},
      {"same version", [&] { offer("1.2", good); }, std::string(NEWEST)},
      {"older version", [&] { offer("1.1.9", good); }, std::string(NEWEST)},
      {"another key",
       [&] {
         const standin::SigningKey stranger;
         service.set_reply(stranger.reply(
             json::write(standin::offer_for("mac-intel", "1.3", service.url("/files/x"), good),
                         json::COMPACT)));
       },
       std::string(NEWEST)},
      {"service away",
       [&] {
         config.service_base_url = "http://127.0.0.1:" + std::to_string(qm::test::free_port());
       },
       HasSubstr("onnect")},
      {"development run", [&] { config.compiled = false, offer("1.3", good); },
       std::string(NOT_BUILT)},
      {"no bundle", [&] { config.program = folder / "Quillmoor", offer("1.3", good); },
       std::string(NOT_A_BUNDLE)},
      {"wrong digest",
       [&] {
         json::Object payload = offer("1.3", good);
         payload["sha256"] = std::string(64, '0');
         sign(payload);
       },
       std::string(DAMAGED)},
      {"wrong size",
       [&] {
         json::Object payload = offer("1.3", good);
         payload["size"] = good.size() + 1;
         sign(payload);
       },
       std::string(DAMAGED)},
      {"no app",
       [&] {
         offer("1.3", qm::test::zip({{"Other/readme.txt", "hi"}}));
       },
       std::string(NO_APP)},
      {"bundle without MacOS",
       [&] {
         offer("1.3", qm::test::zip({{"Quillmoor.app/Contents/Info.plist", "x"}}));
       },
       std::string(NO_APP)},
      {"bundle in a subfolder",
       [&] {
         offer("1.3", qm::test::zip({{"sub/Quillmoor.app/Contents/MacOS/Quillmoor", "x"}}));
       },
       std::string(NO_APP)},
      {"path outside",
       [&] {
         offer("1.3", qm::test::zip({{"../Quillmoor.app/Contents/MacOS/Quillmoor", "x"}}));
       },
       HasSubstr("leads outside")},
      {"link outside",
       [&] {
         offer("1.3", qm::test::zip({{"Quillmoor.app/Contents/MacOS/Quillmoor", "x", 0755},
                                     {"Quillmoor.app/Contents/Home", "", 0, "../../../../.."}}));
       },
       HasSubstr("leads outside")},
      {"not an archive", [&] { offer("1.3", "PK but not really"); }, HasSubstr("unpack")},
  };
  const Config original = config;
  for (const Case& test : cases) {
    config = original;
    test.arrange();
    Updater updater(config, clock);
    EXPECT_FALSE(run(updater)) << test.name;
    const Progress state = updater.state();
    EXPECT_THAT(state.error, test.error) << test.name;
    EXPECT_EQ(state, (Progress{.error = state.error})) << test.name;
    expect_app_whole();
  }
}

TEST_F(Install, UnpacksWritesTheScriptAndQuitsOnce) {
  // The script waits for this process, which outlives the test's folder: it then finds nothing to
  // swap and ends.
  const std::string archive = standin::bundle_zip("#!/bin/sh\necho new\n");
  offer("1.3", archive);
  Updater updater(config, clock);
  EXPECT_TRUE(run(updater));
  const auto size = static_cast<std::int64_t>(archive.size());
  EXPECT_EQ(updater.state(),
            (Progress{.phase = "restarting", .progress = 100, .got = size, .size = size}));
  const fs::path work = config.home / "update";
  EXPECT_EQ(files::read(work / "new" / "Quillmoor.app" / "Contents" / "MacOS" / "Quillmoor"),
            "#!/bin/sh\necho new\n");
  EXPECT_EQ(files::read(work / "swap.sh"), mac_swap());
  EXPECT_TRUE(fs::exists(work / "Quillmoor-1.3-mac.zip"));
  expect_app_whole();

  // Restarting: nothing more happens, and nothing is asked.
  const int asked = service.offer_requests();
  EXPECT_FALSE(run(updater));
  EXPECT_EQ(updater.state().phase, "restarting");
  EXPECT_EQ(service.offer_requests(), asked);

  updater.cleanup();
  EXPECT_FALSE(fs::exists(work));
  updater.cleanup();
}

TEST_F(Install, ANewInstallationClearsTheLastError) {
  service.set_reply(R"({"ok": false})");
  Updater updater(config, clock);
  run(updater);
  EXPECT_EQ(updater.state().error, NEWEST);
  offer("1.3", standin::bundle_zip());
  EXPECT_TRUE(run(updater));
  EXPECT_EQ(updater.state().error, "");
  EXPECT_EQ(updater.state().phase, "restarting");
}

TEST_F(Install, InTheBackgroundOnlyOneRunsAtATime) {
  offer("1.3", standin::bundle_zip());
  std::atomic<int> quits = 0;
  {
    Updater updater(config, clock);
    for (int i = 0; i < 4; ++i) updater.start_install([&] { ++quits; });
    ASSERT_TRUE(qm::test::eventually([&] { return quits > 0; }, 10s)) << updater.state().error;
  }
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(service.offer_requests(), 1) << "the others asked for nothing";
}

}  // namespace
}  // namespace qm::updater
