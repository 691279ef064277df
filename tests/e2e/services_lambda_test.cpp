// The engine as a Lambda function: it takes an invocation from the Runtime API, copies its
// browsers and driver out of "/opt" into "/tmp" (both moved into a test folder), scrapes the
// chunk with Chromium and uploads the CSV to S3, each request signed and checked.
#include <csignal>

#include <gtest/gtest.h>

#include "common/env.h"
#include "common/files.h"
#include "common/text.h"
#include "engine/runner/lambdaaws/lambdaaws.h"
#include "tests/e2e/engine_harness.h"
#include "tests/standins/aws/aws_service.h"
#include "tests/standins/aws/lambda_runtime.h"
#include "tests/standins/maps/maps_standin.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

TEST(LambdaFunction, ScrapesAnInvocationsChunkAndUploadsIt) {
  trawl::playwright::testing::BrowserEnvironment browser;
  MapsStandIn maps{{"--feed-delay-ms", "40"}};
  standin::AwsService aws{"AKIDTEST", "secret", "us-east-1"};
  EngineFolder folder{maps.url()};
  // What the function's package ships: the browser program and the driver.
  const std::filesystem::path opt = folder / "opt";
  std::filesystem::create_directories(opt / "browsers");
  std::filesystem::copy_file(env::get_or("QM_BROWSER"), opt / "browsers/chromium");
  std::filesystem::copy(env::get_or("QM_DRIVER_DIR"), opt / "quillmoor-driver",
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(folder / "lambda-tmp");

  lambdaaws::lInput input;
  input.JobID = "job-1";
  input.BucketName = "results";
  input.Keywords = {"plumber in Springfield ~count=5 #!# A1"};
  input.Depth = 5;
  input.Concurrency = 2;
  input.Language = "en";
  standin::LambdaRuntime runtime({lambdaaws::ToJSON(input)});
  const auto engine = folder.start({"-aws-lambda", "-aws-access-key", "AKIDTEST", "-aws-secret-key",
                                    "secret", "-aws-region", "us-east-1"},
                                   {{"AWS_LAMBDA_RUNTIME_API", runtime.host()},
                                    {"AWS_ENDPOINT_URL", aws.url()},
                                    {"QM_LAMBDA_OPT", opt.string()},
                                    {"QM_LAMBDA_TMP", (folder / "lambda-tmp").string()},
                                    {"QM_BROWSER", (opt / "browsers/chromium").string()},
                                    {"QM_DRIVER_DIR", std::nullopt}});
  const auto replies = runtime.wait(1, 180s);
  engine->signal(SIGTERM);
  engine->wait_for(30s);
  ASSERT_EQ(replies.size(), 1u) << folder.log();
  EXPECT_EQ(replies.at("req-0"), "response null") << folder.log();
  EXPECT_EQ(aws.refused(), 0);
  const auto objects = aws.objects();
  ASSERT_EQ(objects.count("results/job-1-0.csv"), 1u) << folder.log();
  const std::string csv = objects.at("results/job-1-0.csv");
  EXPECT_EQ(text::split(text::trim(csv), "\n").size(), 6u) << csv;
  EXPECT_TRUE(std::filesystem::exists(folder / "lambda-tmp/quillmoor-driver"));
  EXPECT_FALSE(std::filesystem::exists(folder / "lambda-tmp/browsers/browsers"));
}

}  // namespace
}  // namespace qm::test
