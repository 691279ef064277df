#include "common/process.h"

#include <array>
#include <csignal>

#include <fcntl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "common/event.h"
#include "common/files.h"
#include "common/signals.h"

namespace qm::process {
namespace {

TEST(Process, RunsWithItsFolderAndEnvironment) {
  const files::TempDir folder;
  files::replace(folder / "note", "here");
  const Outcome outcome = run({.argv = {"sh", "-c", "cat note; echo $A${HOME-none} >&2; exit 3"},
                               .directory = folder.path(),
                               .environment = {{"A", "1"}, {"HOME", std::nullopt}}},
                              60s);
  EXPECT_EQ(outcome.status.code, 3);
  EXPECT_EQ(outcome.output, "here");
  EXPECT_EQ(outcome.errors, "1none\n");
  EXPECT_THROW(run({.argv = {"no-such-program"}}, 60s), std::system_error);
  EXPECT_TRUE(run({.argv = {"sleep", "600"}}, 10ms).timed_out);
}

TEST(Process, ARunThatAContextCanCutShortStopsItsGroup) {
  const Context forever;
  const Outcome done = run(forever, {.argv = {"sh", "-c", "echo out; echo err >&2"}}, 60s);
  EXPECT_TRUE(done.status.ok());
  EXPECT_EQ(done.output, "out\n");
  EXPECT_EQ(done.errors, "err\n");
  EXPECT_FALSE(done.timed_out);

  const Command lingering{.argv = {"sleep", "600"}};
  const Outcome late = run(forever, lingering, 10ms);
  EXPECT_TRUE(late.timed_out);
  EXPECT_EQ(late.status.signal, SIGTERM);

  CancelScope ended;
  ended.cancel();
  EXPECT_THROW(run(ended.context(), lingering, 60s), Canceled);
}

TEST(Process, InheritsNeitherDescriptorsNorIgnoredSignals) {
  const Descriptor unmarked(::open("/dev/null", O_RDONLY));
  ignore_broken_pipes();
  const std::string script = fmt::format("[ -e /dev/fd/{} ] || kill -PIPE $$", unmarked.get());
  EXPECT_EQ(run({.argv = {"sh", "-c", script}}, 60s).status.signal, SIGPIPE);
}

TEST(Process, StopKillsAGroupThatIgnoresTheRequest) {
  Pipe pipe = Pipe::open();
  Child child({.argv = {"sh", "-c", "trap '' TERM; sleep 600 & echo; wait"},
               .output = pipe.write_end.get(),
               .new_session = true});
  pipe.write_end.close();
  std::array<char, 8> buffer{};
  ASSERT_EQ(pipe.read_end.read_some(buffer), "\n");

  EXPECT_EQ(child.stop(20ms).signal, SIGKILL);
  // The grandchild holds the pipe too.
  EXPECT_EQ(pipe.read_end.read_some(buffer), "");
}

TEST(StopSignals, TurnsASignalIntoACall) {
  Event called;
  const StopSignals signals([&] { called.set(); });
  std::raise(SIGTERM);
  EXPECT_TRUE(called.wait_for(60s));
}

}  // namespace
}  // namespace qm::process
