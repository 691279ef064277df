// quillmoor-engine: scrapes Maps searches into a results file. See `quillmoor-engine -h`.
//
// Exit status: 0 when a run ends (all done, inactivity, or an interrupt or terminate signal), 1 on
// a start-up or run error, with its text on standard error, and 2 on a malformed command line or
// invalid settings.
#include <cstdio>
#include <memory>

#include <fmt/core.h>

#include "common/context.h"
#include "common/http_client.h"
#include "common/signals.h"
#include "engine/runner/config.h"
#include "engine/runner/databaserunner/databaserunner.h"
#include "engine/runner/filerunner/filerunner.h"
#include "engine/runner/installplaywright/installplaywright.h"
#include "engine/runner/lambdaaws/lambdaaws.h"
#include "engine/runner/runner.h"
#include "engine/runner/webrunner/webrunner.h"
#include "trawl/logging/logger.h"
#include "trawl/trawlapp/config.h"

namespace qm {
namespace {

std::unique_ptr<runner::Runner> runnerFactory(const runner::Config& config,
                                              std::shared_ptr<trawl::logging::Logger> logger) {
  switch (config.RunMode) {
    case runner::RunModeFile:
      return filerunner::New(config, std::move(logger));
    case runner::RunModeInstallPlaywright:
      return installplaywright::New(std::move(logger));
    case runner::RunModeDatabase:
    case runner::RunModeDatabaseProduce:
      return databaserunner::New(config, std::move(logger));
    case runner::RunModeWeb:
      return webrunner::New(config, std::move(logger));
    case runner::RunModeAwsLambda:
      return lambdaaws::New(config, std::move(logger));
    case runner::RunModeAwsLambdaInvoker:
      return lambdaaws::NewInvoker(config);
    default:
      throw runner::InvalidRunMode(fmt::format("invalid run mode: {}", config.RunMode));
  }
}

int run(const std::vector<std::string>& arguments) {
  runner::Config config;
  try {
    config = runner::ParseConfig(arguments);
  } catch (const runner::HelpRequested& help) {
    std::fputs(help.Usage.c_str(), stdout);
    return 0;
  } catch (const runner::UsageError& error) {
    std::fprintf(stderr, "quillmoor-engine: %s\nRun quillmoor-engine -h for its flags.\n",
                 error.what());
    return 2;
  }
  ignore_broken_pipes();
  auto logger = std::make_shared<trawl::logging::Logger>(
      STDERR_FILENO, config.Debug ? trawl::logging::Level::Debug : trawl::logging::Level::Info);
  // The run adds the proxies' passwords itself, and the logger hides any URL's password.
  for (const std::string& secret : {config.AwsSecretKey, config.BrindleAPIKey}) {
    logger->AddSecret(secret);
  }
  CancelScope root;
  StopSignals signals([&] { root.cancel(); });
  try {
    const std::unique_ptr<runner::Runner> mode = runnerFactory(config, logger);
    runner::RunAndClose(*mode, root.context());
  } catch (const trawl::trawlapp::ConfigError& error) {
    std::fprintf(stderr, "quillmoor-engine: %s\n", error.what());
    return 2;
  } catch (const runner::UsageError& error) {
    // Settings that only the run mode can judge.
    std::fprintf(stderr, "quillmoor-engine: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    logger->Error("the engine stopped", {trawl::logging::ErrorField(std::current_exception())});
    std::fprintf(stderr, "quillmoor-engine: %s\n", error.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  qm::http::use_bundled_authorities();
  return qm::run(std::vector<std::string>(argv + 1, argv + argc));
}
