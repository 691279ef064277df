/*
 * Hands argument lists to ParseConfig and checks the record, the run mode, the error or the help
 * text that comes back; ParseDuration is also tested by itself. The process environment takes part
 * in the parsing, so the tests that depend on BRINDLE_URL set or unset it themselves.
 */
#include "engine/runner/config.h"

#include <gtest/gtest.h>

#include "common/env.h"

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
  // Also covers the other ways of writing a flag: two dashes, a value after "=", and a switch
  // turned off by "=false". The blanks around the first proxy must be gone.
  EXPECT_EQ(
      ParseConfig({"--input=q", "-email=false", "-proxies", " http://a:1 ,socks5://b:2"}).Proxies,
      (std::vector<std::string>{"http://a:1", "socks5://b:2"}));
}

TEST(Config, ChoosesTheRunMode) {
  // Where two modes are asked for, the case fixes which one wins: -web over -input, and the
  // invoker over -aws-lambda. The invoker brings its function, bucket and input along because it
  // is refused without them.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"-input", "q"}, RunModeFile},
      {{}, RunModeWeb},
      {{"-web", "-input", "q"}, RunModeWeb},
      {{"-dsn", "postgres://x"}, RunModeDatabase},
      {{"-dsn", "postgres://x", "-produce"}, RunModeDatabaseProduce},
      {{"-aws-lambda"}, RunModeAwsLambda},
      {{"-aws-lambda", "-aws-lambda-invoker", "-function-name", "f", "-s3-bucket", "b", "-input",
        "q"},
       RunModeAwsLambdaInvoker},
  };
  for (const auto& [arguments, mode] : cases) {
    EXPECT_EQ(ParseConfig(arguments).RunMode, mode) << testing::PrintToString(arguments);
  }
  // A consumer takes its fast-mode searches, centres and all, from the queue.
  EXPECT_EQ(ParseConfig({"-dsn", "postgres://x", "-fast-mode"}).RunMode, RunModeDatabase);
}

TEST(Config, RefusesMalformedOrInvalidSettings) {
  // Each case is meant to fail for one reason, so whatever else its mode needs is given. The
  // fast-mode cases use -input or -produce because only those two modes have their centre checked
  // while parsing.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-c", "0"}, "concurrency must be greater than 0"},
      {{"-depth", "x"}, ""},
      {{"-nonsense"}, ""},
      {{"stray"}, ""},
      {{"-exit-on-inactivity", "3 minutes"}, "invalid duration"},
      {{"-produce"}, "Dsn must be provided when using ProduceOnly"},
      {{"-input", "q", "-resume"}, "-resume needs a results file"},
      {{"-aws-lambda-invoker", "-s3-bucket", "b", "-input", "q"}, "-function-name"},
      {{"-aws-lambda-invoker", "-function-name", "f", "-input", "q"}, "-s3-bucket"},
      {{"-aws-lambda-invoker", "-function-name", "f", "-s3-bucket", "b"}, "-input"},
      {{"-input", "q", "-brindle-api-key", "k"}, "BRINDLE_URL"},
      {{"-input", "q", "-fast-mode"}, "geo coordinates are required in fast mode"},
      {{"-input", "q", "-fast-mode", "-geo", "91,0"}, "invalid latitude: 91.000000"},
      {{"-dsn", "x", "-produce", "-fast-mode", "-geo", "1,x"}, "invalid longitude"},
      {{"-input", "q", "-fast-mode", "-geo", "1,2", "-zoom", "22"}, "invalid zoom level: 22"},
      {{"-input", "q", "-fast-mode", "-geo", "1,2", "-radius", "-1"}, "invalid radius"},
  };
  // The -brindle-api-key case fails only while this variable is absent, whatever the surroundings
  // or another test have set.
  env::unset("BRINDLE_URL");
  for (const auto& [arguments, text] : cases) {
    try {
      ParseConfig(arguments);
      // Reached only when the arguments were accepted. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << testing::PrintToString(arguments);
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
  }
}

TEST(Config, TakesWhatTheServiceModesNeed) {
  const Config invoker = ParseConfig({"-aws-lambda-invoker", "-function-name", "f", "-s3-bucket",
                                      "b", "-input", "q", "-aws-lambda-chunk-size", "0"});
  EXPECT_EQ(invoker.RunMode, RunModeAwsLambdaInvoker);
  // The chunk size is passed on as given, even 0, as ParseConfig puts no bound on it.
  EXPECT_EQ(invoker.AwsLambdaChunkSize, 0);
  // The address only has to be there: parsing does not connect to it.
  env::set("BRINDLE_URL", "http://127.0.0.1:1");
  EXPECT_EQ(ParseConfig({"-input", "q", "-brindle-api-key", "k"}).BrindleAPIKey, "k");
}

TEST(Config, HelpNamesTheFlagsAsTheyAreTaken) {
  for (const char* asked : {"-h", "-help"}) {
    try {
      ParseConfig({asked});
      ADD_FAILURE() << asked;
    } catch (const HelpRequested& help) {
      // Boost's own listing would show two dashes, which usageText replaces by one.
      EXPECT_EQ(help.Usage.find("--"), std::string::npos) << help.Usage;
      // The line break and the two blanks tie the name to the start of its line. A flag that needs
      // a value is followed by Boost's placeholder "arg", while a switch such as -resume stands
      // alone.
      EXPECT_NE(help.Usage.find("\n  -input arg "), std::string::npos) << help.Usage;
      EXPECT_NE(help.Usage.find("\n  -resume "), std::string::npos) << help.Usage;
      EXPECT_NE(help.Usage.find("\n  -exit-on-inactivity arg "), std::string::npos) << help.Usage;
    }
  }
}

TEST(Config, ReadsDurationsWithTheirUnits) {
  EXPECT_EQ(ParseDuration("40s"), 40s);
  EXPECT_EQ(ParseDuration("1h30m"), 90min);
  EXPECT_EQ(ParseDuration("250ms"), 250ms);
  // Fractions are allowed: 1.5 * 60 = 90 seconds.
  EXPECT_EQ(ParseDuration("1.5m"), 90s);
  EXPECT_EQ(ParseDuration("0"), Duration::zero());
  EXPECT_EQ(ParseDuration("-5m"), -5min);
  EXPECT_EQ(ParseDuration("+10m"), 10min);
  EXPECT_EQ(ParseDuration("-0"), Duration::zero());
  // A number other than 0 needs a unit and a unit needs a number, a sign alone is nothing, and a
  // second sign or one at the end is refused.
  for (const char* bad : {"", "3", "m", "3x", "-", "+", "--5m", "5m-"})
    EXPECT_THROW(ParseDuration(bad), UsageError) << bad;
}

}  // namespace
}  // namespace qm::runner
