// The tests of the machine that the worker and the status make: network, disk, power, and the
// stop of an engine.
#include <gmock/gmock.h>

#include "app/oscompat/power.h"
#include "app/server/running/disk_and_power.h"
#include "app/server/running/engine_stop.h"
#include "app/server/running/reachability.h"
#include "app/server/running/test_fixture.h"
#include "common/env.h"
#include "common/testing/clocks.h"
#include "common/testing/paths.h"

namespace qm::running {
namespace {

using oscompat::PowerSource;

// Each step removes the stronger source to reveal the next: marker file, then environment
// variable, then a real connection attempt.
TEST(Reachability, TheMarkerFileWinsOverTheFakeAndTheFakeOverTheNetwork) {
  fixture::TestApp t;
  env::set("KD_FAKE_ONLINE", "1");
  env::set("QM_MAPS_URL", "https://127.0.0.1:1");
  EXPECT_TRUE(online(t.app));
  // An empty file is enough, as its presence decides and not its content.
  files::replace(t.app.jobs_dir / SIM_OFFLINE, "");
  EXPECT_FALSE(online(t.app));
  std::filesystem::remove(t.app.jobs_dir / SIM_OFFLINE);
  // Nothing listens on loopback's port 443 here.
  env::set("KD_FAKE_ONLINE", "");
  // The host comes without the scheme and port of the URL.
  EXPECT_EQ(maps_host(), "127.0.0.1");
  EXPECT_FALSE(online(t.app));
  EXPECT_GT(free_mb(t.app), 0);
}

TEST(Power, ReadsWhatTheSystemSays) {
  // The first line names the power source and the percentage gives the level. A machine without a
  // battery line has no level, and empty output does not count as mains power.
  const std::vector<std::pair<std::string, PowerSource>> pmset = {
      {"Now drawing from 'Battery Power'\n -InternalBattery-0 (id=1)\t73%; discharging;",
       {false, 73}},
      {"Now drawing from 'AC Power'\n -InternalBattery-0 (id=1)\t100%; charged;", {true, 100}},
      {"Now drawing from 'AC Power'\n", {true, std::nullopt}},
      {"", {false, std::nullopt}},
  };
  for (const auto& [output, source] : pmset) EXPECT_EQ(oscompat::parse_pmset(output), source);

  files::TempDir sys;
  // A folder without any supply gives no reading at all, which differs from a reading without a
  // battery.
  EXPECT_FALSE(oscompat::read_power_supplies(sys.path()));
  std::filesystem::create_directories(sys / "AC");
  std::filesystem::create_directories(sys / "BAT0");
  files::replace(sys / "AC" / "type", "Mains\n");
  files::replace(sys / "AC" / "online", "0\n");
  files::replace(sys / "BAT0" / "type", "Battery\n");
  files::replace(sys / "BAT0" / "status", "Discharging\n");
  files::replace(sys / "BAT0" / "capacity", "73\n");
  EXPECT_EQ(oscompat::read_power_supplies(sys.path()), (PowerSource{false, 73}));
  // The battery still says Discharging here, so the mains supply's online flag decides.
  files::replace(sys / "AC" / "online", "1\n");
  EXPECT_EQ(oscompat::read_power_supplies(sys.path()), (PowerSource{true, 73}));

  fixture::TestApp t;
  const PowerStatus status = power_status(t.app);
  EXPECT_FALSE(status.kept_awake);
  EXPECT_GT(status.disk_free_mb, 0);
  // A current job is all that kept_awake looks at.
  t.app.current.update([](core::Current& c) { c.job = 3; });
  EXPECT_TRUE(power_status(t.app).kept_awake);
}

TEST(EngineStop, AnEngineThatIgnoresTheTerminateSignalIsKilledWithItsGroup) {
  test::FastClock clock(50);
  process::Child polite({.argv = {"sleep", "30"}, .new_session = true});
  kill_group(polite, clock);
  // Ending by SIGTERM shows that the kill signal was not needed.
  EXPECT_EQ(polite.wait(), (process::ExitStatus{.code = -1, .signal = SIGTERM}));
  kill_group(polite, clock);  // collected already: no signal

  const files::TempDir folder;
  // The empty trap makes the shell ignore SIGTERM, and the sleep it starts inherits that, so the
  // whole group outlasts the terminate signal. The ready file is written after the trap is set.
  process::Child stubborn({.argv = {"sh", "-c", "trap '' TERM; : >ready; sleep 30 & wait"},
                           .directory = folder.path(),
                           .new_session = true});
  // A signal sent before the trap is in place would end the shell with SIGTERM and fail the test.
  ASSERT_TRUE(test::eventually([&] { return files::exists(folder / "ready"); }));
  kill_group(stubborn, clock);
  EXPECT_EQ(stubborn.wait(), (process::ExitStatus{.code = -1, .signal = SIGKILL}));
}

// As behind the keep-awake command, which ends at once on the terminate signal and leaves the
// engine under it to end in its own time.
TEST(EngineStop, TheStopLastsUntilTheWholeGroupHasEnded) {
  const files::TempDir folder;
  process::Child front(
      {.argv = {(test::source_dir() / "tests" / "e2e" / "keep_awake.sh").string(), "-is", "sh",
                "-c",
                "trap 'sleep 0.3; : >late; exit 0' TERM; : >ready; while :; do sleep 0.05; done"},
       .directory = folder.path(),
       .new_session = true});
  ASSERT_TRUE(test::eventually([&] { return files::exists(folder / "ready"); }));
  // The trap's 0.3 seconds pass in real time, so the stop has to wait on the system clock too.
  kill_group(front, Clock::system());
  // The inner shell writes this file 0.3 seconds after the signal; a stop that watched the front
  // process alone could return before it exists.
  EXPECT_TRUE(files::exists(folder / "late"));
  EXPECT_FALSE(group_alive(front.pid()));
  // 143 is 128 + 15, a shell's exit code for SIGTERM, so the front exited by itself and was not
  // killed.
  EXPECT_EQ(front.wait().code, 143);
}

}  // namespace
}  // namespace qm::running
