#include "engine/runner/lambdaaws/lambdaaws.h"

#include <chrono>

#include <fmt/core.h>
#include <unistd.h>

#include "common/env.h"
#include "common/error.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/process.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/url.h"
#include "common/uuid.h"
#include "engine/exiter/exiter.h"
#include "engine/internal/jsonfields/jsonfields.h"
#include "engine/runner/filerunner/results.h"
#include "engine/runner/seededrun.h"
#include "engine/runner/seeds.h"
#include "engine/runner/stdlog.h"
#include "engine/s3uploader/aws.h"
#include "engine/s3uploader/s3uploader.h"
#include "trawl/trawlapp/trawlapp.h"

namespace qm::lambdaaws {
namespace {

namespace app = trawl::trawlapp;

constexpr const char* DRIVER_FOLDER = "quillmoor-driver";
constexpr Duration RUN_DEADLINE = 10min;

// The forms in which Lambda takes a function: its name, "<account>:function:<name>" or its ARN,
// each with an optional version or alias after a ":". Anything else is a bad setting, refused
// before the first invocation, and never reaches the request's path.
void checkFunctionName(const std::string& function) {
  static const Regex NAME(
      R"((arn:aws[a-zA-Z-]*:lambda:[a-z]{2}(-gov)?-[a-z]+-\d:)?(\d{12}:function:)?)"
      R"([a-zA-Z0-9_-]{1,140}(:(\$LATEST|[a-zA-Z0-9_-]{1,128}))?)");
  if (!NAME.full_match(function)) {
    throw runner::UsageError(fmt::format(
        "invalid function name {:?} for -function-name: give its name, <account>:function:<name> "
        "or its ARN, each with an optional :<version or alias>",
        function));
  }
}

class Invoker final : public runner::Runner {
 public:
  Invoker(const runner::Config& config, Clock& clock)
      : credentials_{config.AwsAccessKey, config.AwsSecretKey, config.AwsRegion},
        clock_(clock),
        payloads_((checkCredentials(credentials_), checkFunctionName(config.FunctionName),
                   setPayloads(config))) {}

  void Run(const Context& context) override {
    for (const lInput& payload : payloads_) invoke(context, payload);
  }

  void Close() override {}

 private:
  static void checkCredentials(const aws::Credentials& credentials) {
    if (credentials.AccessKey.empty() || credentials.SecretKey.empty() ||
        credentials.Region.empty()) {
      throw std::invalid_argument(
          "unable to load SDK config: the access key, secret key and region are all needed");
    }
  }

  void invoke(const Context& context, const lInput& payload) {
    std::string endpoint = aws::EndpointOverride();
    if (endpoint.empty())
      endpoint = fmt::format("https://lambda.{}.amazonaws.com", credentials_.Region);
    const std::string address = fmt::format("{}/2015-03-31/functions/{}/invocations", endpoint,
                                            url::escape(payload.FunctionName));
    const aws::Reply reply =
        aws::Send(context, credentials_,
                  {"POST",
                   address,
                   "lambda",
                   {{"X-Amz-Invocation-Type", "Event"}, {"Content-Type", "application/json"}},
                   ToJSON(payload)},
                  clock_);
    if (reply.Status < 200 || reply.Status > 299) {
      throw std::runtime_error(fmt::format("invoking {} for part {} failed with status {}: {}",
                                           payload.FunctionName, payload.Part, reply.Status,
                                           reply.Body));
    }
    runner::StdLog(fmt::format("Lambda function {} invoked with JobID {}, Part {}, StatusCode {}",
                               payload.FunctionName, payload.JobID, payload.Part, reply.Status));
  }

  const aws::Credentials credentials_;
  Clock& clock_;
  const std::vector<lInput> payloads_;
};

class Function final : public runner::Runner {
 public:
  Function(const runner::Config& config, std::shared_ptr<trawl::logging::Logger> logger)
      : config_(config),
        logger_(std::move(logger)),
        uploader_(s3uploader::New(config.AwsAccessKey, config.AwsSecretKey, config.AwsRegion)),
        api_(env::get_or("AWS_LAMBDA_RUNTIME_API")),
        paths_(PathsFromEnvironment()) {
    if (api_.empty()) throw std::invalid_argument("AWS_LAMBDA_RUNTIME_API is not set");
  }

  // Takes invocations until the context ends.
  void Run(const Context& context) override {
    const std::string base = fmt::format("http://{}/2018-06-01/runtime/invocation/", api_);
    while (!context.done()) {
      http::Request next{.url = base + "next", .idle_timeout = std::chrono::hours(24)};
      const http::Response event = http::send(next, context);
      const std::string id(
          http::find_header(event.headers, "Lambda-Runtime-Aws-Request-Id").value_or(""));
      if (!event.ok() || id.empty()) {
        throw std::runtime_error(
            fmt::format("the runtime API answered {} without an invocation", event.status));
      }
      std::optional<CancelScope> deadline;
      const std::string deadlineMs(
          http::find_header(event.headers, "Lambda-Runtime-Deadline-Ms").value_or(""));
      if (!deadlineMs.empty()) {
        const auto end = WallTime(std::chrono::milliseconds(std::stoll(deadlineMs)));
        deadline.emplace(context, std::max<Duration>(end - Clock::system().now(), 1s),
                         Clock::system());
      } else {
        deadline.emplace(context);
      }
      http::Request reply{
          .method = "POST", .url = base + url::escape(id) + "/response", .body = "null"};
      try {
        handler(deadline->context(), InputFromJSON(event.body));
      } catch (const std::exception& error) {
        if (context.done()) throw;
        reply.url = base + url::escape(id) + "/error";
        reply.headers = {{"Content-Type", "application/json"},
                         {"Lambda-Runtime-Function-Error-Type", "Runtime.HandlerError"}};
        reply.body =
            json::write(json::Object{{"errorMessage", error.what()}, {"errorType", "HandlerError"}},
                        json::COMPACT);
      }
      http::send(reply, context);
    }
  }

  void Close() override {}

  void handler(const Context& context, const lInput& input) {
    const std::string browsers = paths_.Tmp + "/browsers";
    const std::string driver = paths_.Tmp + "/" + DRIVER_FOLDER;
    try {
      copyDir(paths_.Opt + "/browsers", browsers);
    } catch (const std::exception&) {
      rethrow_with_context("failed to copy browsers");
    }
    try {
      copyDir(paths_.Opt + "/" + DRIVER_FOLDER, driver);
    } catch (const std::exception&) {
      rethrow_with_context("failed to copy driver");
    }
    env::set("QM_DRIVER_DIR", driver);
    if (const std::string browser = env::get_or("QM_BROWSER");
        browser.starts_with(paths_.Opt + "/browsers/")) {
      env::set("QM_BROWSER",
               browsers + browser.substr(paths_.Opt.size() + std::string("/browsers").size()));
    }

    const std::string output = paths_.Tmp + "/output.csv";
    {
      const Descriptor file = files::open_truncated(output);
      auto monitor = std::make_shared<exiter::Monitor>();
      // The writer counts a place as done once it is in the file, so that the run does not end
      // while the last places are still on their way to it.
      const std::vector<runner::SeedOption> options{[&](runner::SeedSettings& settings) {
        settings.MapsURL = config_.MapsURL;
        settings.WriterManagedCompletion = true;
      }};
      std::vector<trawl::JobPtr> seeds = runner::CreateSeedJobs(
          false, input.Language, text::join(input.Keywords, "\n"), input.Depth, false, "", 10000, 0,
          nullptr, monitor, input.ExtraReviews, options);
      auto application = getApp(file, input, monitor);
      // A run that reaches its deadline counts as finished: what it wrote is uploaded.
      if (!seeds.empty()) {
        runner::RunSeeded(
            context, *monitor,
            {.Seeds = static_cast<int>(seeds.size()),
             .Deadline = RUN_DEADLINE,
             .Start = [&](const Context& run) { application->Start(run, std::move(seeds)); },
             .Stop = [&] { application->Stop(); }});
      }
      application->Close();
    }
    // The next invocation overwrites the file: results that stay there are lost, and the
    // invocation must not be reported as a success.
    if (!uploader_) throw std::runtime_error("no uploader set results are at " + output);
    uploader_->Upload(context, input.BucketName, fmt::format("{}-{}.csv", input.JobID, input.Part),
                      files::read(output));
  }

 private:
  std::unique_ptr<app::TrawlApp> getApp(const Descriptor& file, const lInput& input,
                                        std::shared_ptr<exiter::Monitor> monitor) {
    auto writer = filerunner::NewResultsWriter(
        {.File = Descriptor(::dup(file.get())), .Sync = false, .ExitMonitor = std::move(monitor)});
    app::Options options{app::WithConcurrency(input.Concurrency < 2 ? 1 : input.Concurrency),
                         app::WithExitOnInactivity(1min),
                         app::WithJS({app::DisableImages(), app::Language(input.Language)}),
                         app::WithLogger(logger_)};
    if (input.MaxPagesPerBrowser > 1)
      options.push_back(app::WithMaxPagesPerBrowser(input.MaxPagesPerBrowser));
    if (input.BrowserPoolSize > 0)
      options.push_back(app::WithBrowserPoolSize(input.BrowserPoolSize));
    if (!input.DisablePageReuse) {
      options.push_back(app::WithPageReuseLimit(2));
      options.push_back(app::WithBrowserReuseLimit(200));
    }
    return app::NewTrawlCoreApp(app::NewConfig({writer}, options));
  }

  const runner::Config config_;
  const std::shared_ptr<trawl::logging::Logger> logger_;
  const std::shared_ptr<s3uploader::Uploader> uploader_;
  const std::string api_;
  const FunctionPaths paths_;
};

}  // namespace

std::string ToJSON(const lInput& input) {
  return json::write(json::Object{{"job_id", input.JobID},
                                  {"part", input.Part},
                                  {"bucket_name", input.BucketName},
                                  {"keywords", input.Keywords.empty()
                                                   ? json::Value()
                                                   : json::Value(json::array_of(input.Keywords))},
                                  {"depth", input.Depth},
                                  {"concurrency", input.Concurrency},
                                  {"language", input.Language},
                                  {"function_name", input.FunctionName},
                                  {"disable_page_reuse", input.DisablePageReuse},
                                  {"extra_reviews", input.ExtraReviews},
                                  {"browser_pool_size", input.BrowserPoolSize},
                                  {"max_pages_per_browser", input.MaxPagesPerBrowser}},
                     json::COMPACT);
}

lInput InputFromJSON(std::string_view text) {
  const std::optional<json::Object> object = json::parse_object(text);
  if (!object) throw std::invalid_argument("the invocation's event is no JSON object");
  const jsonfields::Fields fields(*object);
  lInput input;
  input.JobID = fields.Text("job_id");
  input.Part = fields.Int("part");
  input.BucketName = fields.Text("bucket_name");
  input.Keywords = fields.Texts("keywords");
  input.Depth = fields.Int("depth");
  input.Concurrency = fields.Int("concurrency");
  input.Language = fields.Text("language");
  input.FunctionName = fields.Text("function_name");
  input.DisablePageReuse = fields.Flag("disable_page_reuse");
  input.ExtraReviews = fields.Flag("extra_reviews");
  input.BrowserPoolSize = fields.Int("browser_pool_size");
  input.MaxPagesPerBrowser = fields.Int("max_pages_per_browser");
  return input;
}

std::vector<lInput> setPayloads(const runner::Config& config) {
  const std::string text = files::read(config.InputFile);
  const std::string jobID = uuid::make_random();
  std::vector<lInput> payloads;
  std::vector<std::string> chunk;
  const auto flush = [&] {
    payloads.push_back({jobID, static_cast<int>(payloads.size()), config.S3Bucket, std::move(chunk),
                        config.MaxDepth, config.Concurrency, config.LangCode, config.FunctionName,
                        config.DisablePageReuse, config.ExtraReviews, config.BrowserPoolSize,
                        config.MaxPagesPerBrowser});
    chunk.clear();
  };
  for (std::string_view line : text::split(text, "\n")) {
    const std::string_view trimmed = text::trim(line);
    if (line.size() > 64 * 1024)
      throw std::invalid_argument("a line of the input file is longer than 64 KiB");
    if (trimmed.empty()) continue;
    chunk.emplace_back(trimmed);
    if (static_cast<int>(chunk.size()) >= config.AwsLambdaChunkSize) flush();
  }
  if (!chunk.empty()) flush();
  if (payloads.empty()) throw std::invalid_argument("no keywords found in input file");
  return payloads;
}

FunctionPaths PathsFromEnvironment() {
  FunctionPaths paths;
  if (std::string opt = env::get_or("QM_LAMBDA_OPT"); !opt.empty()) paths.Opt = opt;
  if (std::string tmp = env::get_or("QM_LAMBDA_TMP"); !tmp.empty()) paths.Tmp = tmp;
  return paths;
}

void copyDir(const std::string& source, const std::string& destination) {
  std::error_code ignored;
  std::filesystem::create_directories(destination, ignored);
  // "source/." copies what the folder holds, so a second copy replaces the first instead of
  // nesting a new copy inside it.
  const process::Outcome outcome =
      process::run({.argv = {"cp", "-rf", source + "/.", destination}}, 10min);
  if (!outcome.status.ok()) {
    throw std::runtime_error(fmt::format("copy failed: exit status {}, output: {}{}",
                                         outcome.status.code, outcome.output, outcome.errors));
  }
}

std::unique_ptr<runner::Runner> NewInvoker(const runner::Config& config, Clock& clock) {
  if (config.RunMode != runner::RunModeAwsLambdaInvoker) {
    throw runner::InvalidRunMode(fmt::format("invalid run mode: {}", config.RunMode));
  }
  return std::make_unique<Invoker>(config, clock);
}

std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger) {
  if (config.RunMode != runner::RunModeAwsLambda) {
    throw runner::InvalidRunMode(fmt::format("invalid run mode: {}", config.RunMode));
  }
  return std::make_unique<Function>(config, std::move(logger));
}

}  // namespace qm::lambdaaws
