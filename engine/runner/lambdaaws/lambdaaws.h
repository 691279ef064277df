// The two AWS Lambda modes. The invoker (-aws-lambda-invoker, run mode 7) cuts a query file into
// chunks and starts one asynchronous invocation of the function per chunk. The function
// (-aws-lambda, run mode 6) is this program inside Lambda: it takes invocations from the Lambda
// Runtime API (AWS_LAMBDA_RUNTIME_API) one at a time, scrapes each chunk into a CSV file and
// uploads it to S3 as "<job id>-<part>.csv". Without credentials, and so without an uploader, an
// invocation fails: its results would stay only until the next one overwrites them.
//
// Inside the function, the browsers shipped in <opt>/browsers and the driver in
// <opt>/quillmoor-driver are copied into <tmp> for each invocation, and the results go to
// <tmp>/output.csv. <opt> and <tmp> are "/opt" and "/tmp", or QM_LAMBDA_OPT and QM_LAMBDA_TMP.
// A QM_BROWSER under <opt>/browsers is used from its copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "engine/runner/config.h"
#include "engine/runner/runner.h"
#include "trawl/logging/logger.h"

namespace qm::lambdaaws {

// The payload of one invocation.
struct lInput {
  std::string JobID;
  int Part = 0;
  std::string BucketName;
  std::vector<std::string> Keywords;
  int Depth = 0;
  int Concurrency = 0;
  std::string Language;
  std::string FunctionName;
  bool DisablePageReuse = false;
  bool ExtraReviews = false;
  int BrowserPoolSize = 0;
  int MaxPagesPerBrowser = 0;
};

// A compact object with the keys in field order; a list never filled is null.
std::string ToJSON(const lInput& input);
// Keys matched without regard to case, unknown keys ignored. Throws std::invalid_argument.
lInput InputFromJSON(std::string_view text);

// The invocations of an invoker run, in chunk order, all with one new job id. Throws
// std::invalid_argument "no keywords found in input file" when there are none.
std::vector<lInput> setPayloads(const runner::Config& config);

// The function is named by its name, "<account>:function:<name>" or its ARN, each with an
// optional ":<version or alias>"; another name is refused with runner::UsageError. Invocations that
// are throttled or meet a server error are tried again (see aws::Send), waiting on `clock`.
std::unique_ptr<runner::Runner> NewInvoker(const runner::Config& config,
                                           Clock& clock = Clock::system());
std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger);

struct FunctionPaths {
  std::string Opt = "/opt";
  std::string Tmp = "/tmp";
};
// QM_LAMBDA_OPT and QM_LAMBDA_TMP, else the defaults.
FunctionPaths PathsFromEnvironment();

// Copies the contents of `source` into `destination`, which is made when missing; a second copy
// overwrites the first. Throws "copy failed: …".
void copyDir(const std::string& source, const std::string& destination);

}  // namespace qm::lambdaaws
