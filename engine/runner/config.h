// The engine's settings: its command line and a few environment variables, read into one record,
// and the choice of the run mode.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/duration.h"

namespace qm::runner {

enum RunMode : int {
  RunModeFile = 1,
  RunModeDatabase = 2,
  RunModeDatabaseProduce = 3,
  RunModeInstallPlaywright = 4,
  RunModeWeb = 5,
  RunModeAwsLambda = 6,
  RunModeAwsLambdaInvoker = 7,
};

struct Config {
  int RunMode = RunModeFile;
  std::string DataFolder = "webdata";
  std::string Addr = ":8080";
  int Concurrency = 1;
  int MaxDepth = 10;
  std::string LangCode = "en";
  bool ExtraReviews = false;
  std::vector<std::string> Proxies;
  bool DisablePageReuse = false;
  int BrowserPoolSize = 0;
  int MaxPagesPerBrowser = 1;
  std::string InputFile;
  std::string ResultsFile = "stdout";
  bool Resume = false;
  std::string Dsn;
  bool ProduceOnly = false;
  Duration ExitOnInactivityDuration{};
  bool FastMode = false;
  bool Debug = false;
  bool Email = false;
  std::string GeoCoordinates;
  double Radius = 10000;
  int Zoom = 15;
  std::string FunctionName;
  std::string S3Bucket;
  int AwsLambdaChunkSize = 100;
  std::string AwsAccessKey;
  std::string AwsSecretKey;
  std::string AwsRegion;
  std::string BrindleAPIKey;
  // QM_MAPS_URL without a final "/": the site that the searches go to.
  std::string MapsURL = "https://www.google.com";
};

// A malformed command line or invalid settings: the engine ends with status 2.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// -h or -help: the usage text is printed and the engine ends with status 0.
struct HelpRequested {
  std::string Usage;
};

// Throws UsageError or HelpRequested.
Config ParseConfig(const std::vector<std::string>& arguments);

// "3m", "40s", "1h30m", "250ms" or "0", with an optional sign ("-5m", "+10m"); throws UsageError.
Duration ParseDuration(const std::string& text);

}  // namespace qm::runner
