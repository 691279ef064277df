#include "engine/runner/lambdaaws/lambdaaws.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/env.h"
#include "common/error.h"
#include "common/files.h"
#include "common/testing/clocks.h"
#include "engine/s3uploader/aws.h"
#include "engine/s3uploader/s3uploader.h"
#include "tests/standins/aws/aws_service.h"
#include "tests/standins/aws/lambda_runtime.h"

namespace qm::lambdaaws {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

void put(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  files::replace(path, content);
}

std::shared_ptr<trawl::logging::Logger> quietLogger(std::string* lines = nullptr) {
  return std::make_shared<trawl::logging::Logger>(
      [lines](std::string_view line) {
        if (lines) *lines += line;
      },
      trawl::logging::Level::Info);
}

class Lambda : public ::testing::Test {
 protected:
  void SetUp() override { env::set("AWS_ENDPOINT_URL", aws.url()); }

  runner::Config invokerConfig(const std::string& lines, int chunk = 100) {
    put(folder / "queries.txt", lines);
    runner::Config config;
    config.RunMode = runner::RunModeAwsLambdaInvoker;
    config.InputFile = (folder / "queries.txt").string();
    config.AwsLambdaChunkSize = chunk;
    config.S3Bucket = "results";
    config.FunctionName = "scraper";
    config.AwsAccessKey = "AKIDTEST";
    config.AwsSecretKey = "secret/with+signs";
    config.AwsRegion = "eu-central-1";
    config.Concurrency = 3;
    return config;
  }

  files::TempDir folder;
  standin::AwsService aws{"AKIDTEST", "secret/with+signs", "eu-central-1"};
};

std::string lines(int count, const std::string& between = "") {
  std::string text;
  for (int i = 0; i < count; ++i) text += "query " + std::to_string(i) + "\n" + between;
  return text;
}

TEST_F(Lambda, CutsTheInputIntoChunksOfOneRun) {
  const std::vector<lInput> payloads = setPayloads(invokerConfig(lines(250, "\n  \n")));
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_THAT((std::vector<std::size_t>{payloads[0].Keywords.size(), payloads[1].Keywords.size(),
                                        payloads[2].Keywords.size()}),
              ElementsAre(100, 100, 50));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(payloads[i].Part, i);
    EXPECT_EQ(payloads[i].JobID, payloads[0].JobID);
    EXPECT_EQ(payloads[i].BucketName, "results");
  }
  EXPECT_EQ(payloads[2].Keywords.back(), "query 249");
  EXPECT_NE(setPayloads(invokerConfig(lines(250))).front().JobID, payloads[0].JobID);
  EXPECT_EQ(setPayloads(invokerConfig(lines(200))).size(), 2u);
  for (const int oneALine : {0, 1, -1}) {
    EXPECT_EQ(setPayloads(invokerConfig(lines(3), oneALine)).size(), 3u) << oneALine;
  }
  EXPECT_THAT([&] { setPayloads(invokerConfig("\n  \n\n")); },
              ::testing::ThrowsMessage<std::invalid_argument>("no keywords found in input file"));
}

TEST_F(Lambda, WritesAndReadsThePayload) {
  lInput input{.JobID = "j", .Part = 2, .Concurrency = 0};
  EXPECT_EQ(ToJSON(input),
            R"({"job_id":"j","part":2,"bucket_name":"","keywords":null,"depth":0,"concurrency":0,)"
            R"("language":"","function_name":"","disable_page_reuse":false,"extra_reviews":false,)"
            R"("browser_pool_size":0,"max_pages_per_browser":0})");
  const lInput read = InputFromJSON(R"({"JOB_ID":"x","Keywords":["a","b"],"depth":4,"other":1})");
  EXPECT_EQ(read.JobID, "x");
  EXPECT_THAT(read.Keywords, ElementsAre("a", "b"));
  EXPECT_EQ(read.Depth, 4);
}

TEST_F(Lambda, InvokesEveryChunkAsynchronouslyWithAVerifiedSignature) {
  runner::Config config = invokerConfig(lines(5), 2);
  config.FunctionName = "scraper:live";
  auto invoker = NewInvoker(config);
  ::testing::internal::CaptureStderr();
  invoker->Run({});
  const std::string log = ::testing::internal::GetCapturedStderr();
  const auto invocations = aws.invocations();
  ASSERT_EQ(invocations.size(), 3u);
  EXPECT_EQ(aws.refused(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(invocations[i].Function, "scraper:live");
    EXPECT_EQ(invocations[i].Type, "Event");
    EXPECT_EQ(InputFromJSON(invocations[i].Payload).Part, i);
  }
  EXPECT_THAT(log, HasSubstr("Lambda function scraper:live invoked with JobID"));
  EXPECT_THAT(log, HasSubstr("Part 2, StatusCode 202"));
}

TEST_F(Lambda, StopsAtTheFirstRefusedInvocation) {
  aws.failNext("lambda", 404);
  EXPECT_THAT([&] { NewInvoker(invokerConfig(lines(3), 1))->Run({}); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("status 404")));
  EXPECT_TRUE(aws.invocations().empty());

  runner::Config wrong = invokerConfig(lines(1));
  wrong.AwsSecretKey = "not the secret";
  EXPECT_THROW(NewInvoker(wrong)->Run({}), std::runtime_error);
  EXPECT_EQ(aws.refused(), 1);
  EXPECT_THAT([&] { NewInvoker(runner::Config{}); },
              ::testing::ThrowsMessage<runner::InvalidRunMode>("invalid run mode: 1"));
}

TEST_F(Lambda, NamesTheFunctionInEveryFormThatLambdaTakes) {
  // Lambda signs the path's segments escaped once more than they are sent, so the ":" of an ARN
  // is signed as "%253A"; the stand-in checks as Lambda does.
  for (const char* name :
       {"arn:aws:lambda:eu-central-1:123456789012:function:scraper",
        "arn:aws:lambda:eu-central-1:123456789012:function:scraper:live",
        "123456789012:function:scraper", "123456789012:function:scraper:7", "scraper:$LATEST"}) {
    NewInvoker([&] {
      runner::Config config = invokerConfig(lines(1));
      config.FunctionName = name;
      return config;
    }())
        ->Run({});
    ASSERT_FALSE(aws.invocations().empty());
    EXPECT_EQ(aws.invocations().back().Function, name);
  }
  EXPECT_EQ(aws.refused(), 0);
  const std::size_t invoked = aws.invocations().size();
  for (const char* name : {"scraper:", ":live", "scraper/../other", "a:b:c", ""}) {
    runner::Config config = invokerConfig(lines(2));
    config.FunctionName = name;
    EXPECT_THAT([&] { NewInvoker(config); },
                ::testing::ThrowsMessage<runner::UsageError>(HasSubstr("invalid function name")))
        << name;
  }
  EXPECT_EQ(aws.invocations().size(), invoked);
}

TEST_F(Lambda, TriesThrottledAndFailedRequestsAgainAsAWSClientsDo) {
  test::FakeClock clock;
  aws.failNext("lambda", 429, 2);
  NewInvoker(invokerConfig(lines(3), 1), clock)->Run({});
  EXPECT_EQ(aws.invocations().size(), 3u);
  ASSERT_EQ(clock.waits().size(), 2u);
  EXPECT_LE(clock.waits()[0], 1s);
  EXPECT_LE(clock.waits()[1], 2s);

  // Three attempts, then the run ends with the throttling, the later chunks left alone.
  aws.failNext("lambda", 503, 3);
  EXPECT_THAT([&] { NewInvoker(invokerConfig(lines(3), 1), clock)->Run({}); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("status 503")));
  EXPECT_EQ(aws.invocations().size(), 3u);

  const int before = aws.requests("s3");
  aws.failNext("s3", 503, 1);
  s3uploader::New("AKIDTEST", "secret/with+signs", "eu-central-1", clock)
      ->Upload({}, "results", "job-1-0.csv", "a,b\n");
  EXPECT_EQ(aws.objects().at("results/job-1-0.csv"), "a,b\n");
  EXPECT_EQ(aws.requests("s3") - before, 2);

  // A refusal is the caller's at once.
  aws.failNext("s3", 403, 1);
  EXPECT_THROW(s3uploader::New("AKIDTEST", "secret/with+signs", "eu-central-1", clock)
                   ->Upload({}, "results", "x", "y"),
               std::runtime_error);
  EXPECT_EQ(aws.requests("s3") - before, 3);
}

TEST_F(Lambda, UploadsWithTheBodysDigestSigned) {
  auto uploader = s3uploader::New("AKIDTEST", "secret/with+signs", "eu-central-1");
  ASSERT_TRUE(uploader);
  uploader->Upload({}, "results", "job-1-0.csv", "a,b\n1,2\n");
  EXPECT_EQ(aws.objects().at("results/job-1-0.csv"), "a,b\n1,2\n");
  EXPECT_EQ(aws.refused(), 0);
  EXPECT_FALSE(s3uploader::New("AKIDTEST", "", "eu-central-1"));
  EXPECT_THROW(
      s3uploader::New("AKIDTEST", "wrong", "eu-central-1")->Upload({}, "results", "x", "y"),
      std::runtime_error);
}

TEST_F(Lambda, CopiesAFoldersContentsAgainWithoutNestingThem) {
  put(folder / "opt/browsers/chromium/chrome", "program");
  copyDir((folder / "opt/browsers").string(), (folder / "tmp/browsers").string());
  copyDir((folder / "opt/browsers").string(), (folder / "tmp/browsers").string());
  EXPECT_EQ(files::read(folder / "tmp/browsers/chromium/chrome"), "program");
  EXPECT_FALSE(std::filesystem::exists(folder / "tmp/browsers/browsers"));
  EXPECT_FALSE(std::filesystem::exists(folder / "tmp/browsers/chromium/chromium"));
  EXPECT_THAT([&] { copyDir((folder / "missing").string(), (folder / "tmp/x").string()); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("copy failed")));
}

class LambdaFunction : public Lambda {
 protected:
  void SetUp() override {
    Lambda::SetUp();
    put(folder / "opt/browsers/chromium/chrome", "program");
    put(folder / "opt/quillmoor-driver/package.json", "{}");
    env::set("QM_LAMBDA_OPT", (folder / "opt").string());
    env::set("QM_LAMBDA_TMP", (folder / "tmp").string());
  }

  runner::Config functionConfig() {
    runner::Config config;
    config.RunMode = runner::RunModeAwsLambda;
    config.AwsAccessKey = "AKIDTEST";
    config.AwsSecretKey = "secret/with+signs";
    config.AwsRegion = "eu-central-1";
    return config;
  }

  // The function's replies to `events`, by request id.
  std::map<std::string, std::string> invoke(const runner::Config& config,
                                            std::vector<std::string> events) {
    const std::size_t count = events.size();
    standin::LambdaRuntime api(std::move(events));
    env::set("AWS_LAMBDA_RUNTIME_API", api.host());
    auto function = New(config, quietLogger());
    CancelScope running;
    std::exception_ptr ended;
    std::thread thread([&] {
      try {
        function->Run(running.context());
      } catch (const std::exception&) {
        ended = std::current_exception();
      }
    });
    auto replies = api.wait(count);
    running.cancel();
    thread.join();
    EXPECT_TRUE(!ended || caused_by<Canceled>(ended)) << message_of(ended);
    return replies;
  }
};

TEST_F(LambdaFunction, RunsInvocationsFromTheRuntimeAPIAndUploadsTheirResults) {
  // Without queries nothing is scraped, and the empty results file is uploaded all the same.
  const std::string event = ToJSON({.JobID = "job-9", .Part = 1, .BucketName = "results"});
  const auto replies = invoke(functionConfig(), {event, "not json", event});
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies.at("req-0"), "response null");
  EXPECT_THAT(replies.at("req-1"),
              HasSubstr(R"("errorMessage":"the invocation's event is no JSON object")"));
  EXPECT_EQ(replies.at("req-2"), "response null");
  EXPECT_EQ(aws.objects().count("results/job-9-1.csv"), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder / "tmp/browsers/chromium/chrome"));
  EXPECT_FALSE(std::filesystem::exists(folder / "tmp/browsers/browsers"));
  EXPECT_TRUE(std::filesystem::exists(folder / "tmp/quillmoor-driver/package.json"));
}

TEST_F(LambdaFunction, FailsAnInvocationWhoseResultsHaveNowhereToGo) {
  // Without credentials there is no uploader, and the next invocation would overwrite the file.
  runner::Config config = functionConfig();
  config.AwsSecretKey.clear();
  const auto replies =
      invoke(config, {ToJSON({.JobID = "job-9", .Part = 0, .BucketName = "results"})});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_THAT(replies.at("req-0"), HasSubstr("no uploader set results are at "));
  EXPECT_THAT(replies.at("req-0"), HasSubstr("output.csv"));
  EXPECT_TRUE(aws.objects().empty());
}

}  // namespace
}  // namespace qm::lambdaaws
