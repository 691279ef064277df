/*
 * Checks that New turns down a wrong run mode first and a dead server second, each with its own
 * type of error.
 */
#include "engine/runner/databaserunner/databaserunner.h"

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/loopback.h"
#include "engine/postgres/pg.h"

namespace qm::databaserunner {
namespace {

TEST(DatabaseRunner, RefusesOtherModesAndAnUnreachableServerBeforeAnythingElse) {
  runner::Config config;
  config.RunMode = runner::RunModeWeb;
  // No Dsn is set yet, so this passes only while the mode is checked before connecting.
  EXPECT_THAT([&] { New(config, nullptr); },
              ::testing::ThrowsMessage<runner::InvalidRunMode>("invalid run mode: 5"));
  config.RunMode = runner::RunModeDatabase;
  // With no listener on the port the connection fails; connect_timeout bounds the wait.
  config.Dsn =
      fmt::format("postgres://postgres@127.0.0.1:{}/postgres?connect_timeout=5", test::free_port());
  EXPECT_THAT([&] { New(config, nullptr); },
              ::testing::ThrowsMessage<postgres::PgError>(
                  ::testing::HasSubstr("cannot connect to the database")));
}

}  // namespace
}  // namespace qm::databaserunner
