#include "engine/runner/config.h"

#include <gtest/gtest.h>

namespace qm::runner {
namespace {

TEST(Config, ReadsTheAppsCommandLine) {
  const Config config =
      ParseConfig({"-input", "queries.txt", "-results", "raw.csv", "-resume", "-depth", "3", "-c",
                   "4", "-lang", "en", "-exit-on-inactivity", "3m", "-email"});
  EXPECT_EQ(config.RunMode, RunModeFile);
  EXPECT_EQ(config.InputFile, "queries.txt");
  EXPECT_EQ(config.ResultsFile, "raw.csv");
  EXPECT_TRUE(config.Resume);
  EXPECT_EQ(config.MaxDepth, 3);
  EXPECT_EQ(config.Concurrency, 4);
  EXPECT_EQ(config.ExitOnInactivityDuration, 3min);
  EXPECT_TRUE(config.Email);
  EXPECT_FALSE(config.FastMode);
  EXPECT_EQ(
      ParseConfig({"--input=q", "-email=false", "-proxies", " http://a:1 ,socks5://b:2"}).Proxies,
      (std::vector<std::string>{"http://a:1", "socks5://b:2"}));
}

TEST(Config, ChoosesTheRunMode) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"-input", "q"}, RunModeFile},
      {{}, RunModeWeb},
      {{"-web", "-input", "q"}, RunModeWeb},
      {{"-dsn", "postgres://x"}, RunModeDatabase},
      {{"-dsn", "postgres://x", "-produce"}, RunModeDatabaseProduce},
      {{"-aws-lambda"}, RunModeAwsLambda},
      {{"-aws-lambda", "-aws-lambda-invoker"}, RunModeAwsLambdaInvoker},
  };
  for (const auto& [arguments, mode] : cases) {
    EXPECT_EQ(ParseConfig(arguments).RunMode, mode) << testing::PrintToString(arguments);
  }
}

TEST(Config, RefusesMalformedOrInvalidSettings) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-c", "0"}, "concurrency must be greater than 0"},
      {{"-depth", "x"}, ""},
      {{"-nonsense"}, ""},
      {{"stray"}, ""},
      {{"-exit-on-inactivity", "3 minutes"}, "invalid duration"},
      {{"-produce"}, "Dsn must be provided when using ProduceOnly"},
      {{"-input", "q", "-resume"}, "-resume needs a results file"},
  };
  for (const auto& [arguments, text] : cases) {
    try {
      ParseConfig(arguments);
      ADD_FAILURE() << testing::PrintToString(arguments);
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(ParseConfig({"-h"}), HelpRequested);
}

TEST(Config, ReadsDurationsWithTheirUnits) {
  EXPECT_EQ(ParseDuration("40s"), 40s);
  EXPECT_EQ(ParseDuration("1h30m"), 90min);
  EXPECT_EQ(ParseDuration("250ms"), 250ms);
  EXPECT_EQ(ParseDuration("1.5m"), 90s);
  EXPECT_EQ(ParseDuration("0"), Duration::zero());
  for (const char* bad : {"", "3", "m", "3x", "-"})
    EXPECT_THROW(ParseDuration(bad), UsageError) << bad;
}

}  // namespace
}  // namespace qm::runner
