/*
 * Turns the command line and a few environment variables into one checked Config. ParseConfig lets
 * Boost fill the record, checks the ranges, takes missing AWS settings from the environment and
 * picks the run mode; only then can it check what that mode needs. Boost's own errors are passed
 * on as UsageError, while a request for help leaves as HelpRequested before the settings are
 * checked.
 */
#include "engine/runner/config.h"

#include <algorithm>
#include <thread>

#include <boost/program_options.hpp>
#include <fmt/core.h>

#include "common/env.h"
#include "common/files.h"
#include "common/number.h"
#include "common/text.h"
#include "common/url.h"
#include "engine/runner/seeds.h"

namespace qm::runner {
namespace {

namespace po = boost::program_options;

// Half the hardware threads, but at least 1: 8 threads give 4, while a single one, or the 0 that
// the library reports when it does not know, would give 0.
int defaultConcurrency() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2);
}

// A switch that also takes "=true" or "=false".
po::typed_value<bool>* flag(bool* target) {
  // The default sets the target when the flag is absent, and the implicit value lets the flag
  // stand without one. The options description that takes the pointer also frees it.
  return po::value<bool>(target)->default_value(false)->implicit_value(true);
}

// Proxies from the command line come first, then those of the file, in their order and with
// repeats kept. Blank entries and those starting with "#" are dropped, so the file may hold empty
// lines and remarks.
std::vector<std::string> proxyList(const std::string& list, const std::string& file) {
  std::vector<std::string> proxies;
  const auto add = [&](std::string_view proxy) {
    proxy = text::trim(proxy);
    if (!proxy.empty() && !proxy.starts_with('#')) proxies.emplace_back(proxy);
  };
  for (const std::string_view proxy : text::split(list, ",")) add(proxy);
  if (!file.empty()) {
    const std::optional<std::string> content = files::try_read(file);
    // A file that was asked for but cannot be read stops the start, so that the engine does not
    // run without the proxies it was meant to use.
    if (!content) throw UsageError("cannot read the proxies file " + file);
    for (const std::string_view line : text::split(*content, "\n")) add(line);
  }
  return proxies;
}

std::string mapsURL() {
  std::string address(text::strip(env::get_or("QM_MAPS_URL", "https://www.google.com"), "/"));
  const std::optional<url::Parts> parts = url::split(address);
  // An address without a scheme, such as "maps.local", is refused here, before a run could use it.
  if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->authority.empty()) {
    throw UsageError("QM_MAPS_URL must be an http or https address, not " + address);
  }
  return address;
}

// Boost names every flag with two dashes; the engine's flags are written with one, as taken.
std::string usageText(const po::options_description& options) {
  std::string out = "Usage: quillmoor-engine [flags]\n";
  for (const auto& option : options.options()) {
    std::string name = "-" + option->long_name();
    // A switch needs no value; "=false" is the rare exception, not worth a line of its own.
    if (option->semantic()->min_tokens() > 0) name += " " + option->format_parameter();
    // Names are padded to 34 columns to line up the descriptions; a longer name is not cut but
    // pushes its description to the right.
    out += fmt::format("  {:<34} {}\n", name, option->description());
  }
  return out;
}

// What a run mode cannot do without, refused before it starts: an invoker without a function or a
// bucket would send every chunk off to fail, and an export without its service would scrape
// until its first save and then lose what it found.
void checkServiceSettings(const Config& config) {
  if (config.RunMode == RunModeAwsLambdaInvoker) {
    if (config.FunctionName.empty()) {
      throw UsageError("-aws-lambda-invoker needs -function-name, the function to invoke");
    }
    if (config.S3Bucket.empty()) {
      throw UsageError("-aws-lambda-invoker needs -s3-bucket, the bucket for the results");
    }
    if (config.InputFile.empty()) {
      throw UsageError("-aws-lambda-invoker needs -input, the file of queries");
    }
  }
  // A BRINDLE_URL of nothing but blanks counts as missing. Only the file mode is held to this; the
  // others accept the key without the address.
  if (config.RunMode == RunModeFile && !config.BrindleAPIKey.empty() &&
      text::trim(env::get_or("BRINDLE_URL")).empty()) {
    throw UsageError("-brindle-api-key needs BRINDLE_URL, the address of the Brindle service");
  }
}

}  // namespace

// Adds up pairs of number and unit from left to right: "1h30m" is 1 * 3600 + 30 * 60 = 5400
// seconds. A sign may stand only at the start and holds for the whole sum, so "-1h30m" is -5400
// seconds.
Duration ParseDuration(const std::string& text) {
  static constexpr std::pair<std::string_view, double> UNITS[] = {
      {"ns", 1e-9}, {"us", 1e-6}, {"µs", 1e-6}, {"ms", 1e-3}, {"s", 1}, {"m", 60}, {"h", 3600}};
  std::string_view rest = text::trim(text);
  double sign = 1;
  if (rest.starts_with('-') || rest.starts_with('+')) {
    if (rest.front() == '-') sign = -1;
    rest.remove_prefix(1);
  }
  // Zero is the one number taken without a unit. The sign is already gone, so "-0" passes too.
  if (rest == "0") return {};
  if (rest.empty()) throw UsageError(fmt::format("invalid duration \"{}\"", text));
  double seconds = 0;
  while (!rest.empty()) {
    std::size_t digits = 0;
    while (digits < rest.size() && (text::is_ascii_digit(rest[digits]) || rest[digits] == '.'))
      ++digits;
    const std::optional<double> value = number::parse_real(rest.substr(0, digits));
    rest.remove_prefix(digits);
    const auto unit = std::ranges::find_if(UNITS, [&](const auto& u) {
      // "m" is also the start of "ms"; ruling that out keeps "250ms" from being read as 250
      // minutes, whatever the order of UNITS.
      return rest.starts_with(u.first) && !(u.first == "m" && rest.starts_with("ms"));
    });
    // Refuses a unit without a number, as in "m", and a number without a known unit directly after
    // it: in "3 minutes" the blank follows the 3.
    if (!value || unit == std::end(UNITS))
      throw UsageError(fmt::format("invalid duration \"{}\"", text));
    seconds += *value * unit->second;
    rest.remove_prefix(unit->first.size());
  }
  return from_seconds(sign * seconds);
}

Config ParseConfig(const std::vector<std::string>& arguments) {
  Config config;
  // Has to come before the options are built, since the default of -c is read from this field
  // there.
  config.Concurrency = defaultConcurrency();
  std::string proxies, proxiesFile, inactivity;
  bool web = false, lambda = false, invoker = false, help = false, longHelp = false;
  po::options_description options;
  // clang-format off
  options.add_options()
    ("h", po::bool_switch(&help), "show this help")
    ("help", po::bool_switch(&longHelp), "show this help")
    ("input", po::value(&config.InputFile), "the file of queries, one a line: <query>[ #!# <id>]")
    ("results", po::value(&config.ResultsFile)->default_value("stdout"), "the CSV results file, or stdout")
    ("resume", flag(&config.Resume), "continue an earlier run: skip finished queries and written places")
    ("c", po::value(&config.Concurrency)->default_value(config.Concurrency), "parallel workers")
    ("depth", po::value(&config.MaxDepth)->default_value(10), "how often to scroll a search's results at most")
    ("lang", po::value(&config.LangCode)->default_value("en"), "the language of the Maps pages")
    ("email", flag(&config.Email), "also read e-mail addresses from the companies' websites")
    ("extra-reviews", flag(&config.ExtraReviews), "also read the places' further reviews")
    ("exit-on-inactivity", po::value(&inactivity), "end after this long without a finished job, e.g. 3m")
    ("proxies", po::value(&proxies), "proxies, comma-separated: scheme://[user:password@]host:port")
    ("proxies-file", po::value(&proxiesFile), "a file of proxies, one a line")
    ("disable-page-reuse", flag(&config.DisablePageReuse), "a new browser page for every job")
    ("browser-pool-size", po::value(&config.BrowserPoolSize)->default_value(0), "browser contexts (0: as needed)")
    ("pages-per-browser", po::value(&config.MaxPagesPerBrowser)->default_value(1), "pages of one browser context at once")
    ("fast-mode", flag(&config.FastMode), "search over HTTP without a browser (needs -geo)")
    ("geo", po::value(&config.GeoCoordinates), "latitude,longitude of the searches")
    ("radius", po::value(&config.Radius)->default_value(10000), "in fast mode, the radius in meters")
    ("zoom", po::value(&config.Zoom)->default_value(15), "the map's zoom, 1 to 21")
    ("debug", flag(&config.Debug), "log more, and show the browser")
    ("data-folder", po::value(&config.DataFolder)->default_value("webdata"), "web mode: where jobs are kept")
    ("addr", po::value(&config.Addr)->default_value(":8080"), "web mode: the address to serve on")
    ("web", flag(&web), "run the web mode")
    ("dsn", po::value(&config.Dsn), "database mode: the PostgreSQL connection")
    ("produce", flag(&config.ProduceOnly), "database mode: only queue the seed jobs")
    ("aws-lambda", flag(&lambda), "run as an AWS Lambda function")
    ("aws-lambda-invoker", flag(&invoker), "invoke an AWS Lambda function with the queries")
    ("function-name", po::value(&config.FunctionName), "the Lambda function to invoke")
    ("s3-bucket", po::value(&config.S3Bucket), "the S3 bucket for the results")
    ("aws-lambda-chunk-size", po::value(&config.AwsLambdaChunkSize)->default_value(100), "queries an invocation")
    ("aws-access-key", po::value(&config.AwsAccessKey), "AWS access key (else MY_AWS_ACCESS_KEY)")
    ("aws-secret-key", po::value(&config.AwsSecretKey), "AWS secret key (else MY_AWS_SECRET_KEY)")
    ("aws-region", po::value(&config.AwsRegion), "AWS region (else MY_AWS_REGION)")
    ("brindle-api-key", po::value(&config.BrindleAPIKey), "export the results to Brindle with this key");
  // clang-format on
  try {
    // The parser skips the first element as the program's name, so without this entry the first
    // real argument would be lost. The other pointers borrow from arguments, which outlives the
    // parsing.
    std::vector<const char*> argv{"quillmoor-engine"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    po::variables_map values;
    // The disguise lets long names be written with one dash, as in "-input". Guessing is switched
    // off so that a shortened name such as "-inp" is an error and not silently completed.
    const int style =
        (po::command_line_style::default_style | po::command_line_style::allow_long_disguise) &
        ~po::command_line_style::allow_guessing;
    // The empty positional description makes a stray word an error.
    po::store(po::command_line_parser(static_cast<int>(argv.size()), argv.data())
                  .options(options)
                  .positional(po::positional_options_description())
                  .style(style)
                  .run(),
              values);
    // Only here are the parsed values written to the variables bound above; until then config and
    // the local switches hold their initial values.
    po::notify(values);
  } catch (const po::error& error) {
    throw UsageError(error.what());
  }
  // Comes before the checks, so that "-h -c 0" still shows the help. Arguments that Boost cannot
  // parse have already failed by now.
  if (help || longHelp) throw HelpRequested{usageText(options)};

  if (config.Concurrency < 1) throw UsageError("concurrency must be greater than 0");
  if (config.MaxDepth < 1) throw UsageError("max depth must be greater than 0");
  if (config.MaxPagesPerBrowser < 1) throw UsageError("pages per browser must be at least 1");
  if (config.BrowserPoolSize < 0) throw UsageError("browser pool size must not be negative");
  if (!inactivity.empty()) {
    config.ExitOnInactivityDuration = ParseDuration(inactivity);
    if (config.ExitOnInactivityDuration < Duration::zero()) {
      throw UsageError("exit-on-inactivity must not be negative");
    }
  }
  if (config.ProduceOnly && config.Dsn.empty()) {
    throw UsageError("Dsn must be provided when using ProduceOnly");
  }
  if (config.Resume && (config.ResultsFile.empty() || config.ResultsFile == "stdout")) {
    throw UsageError("-resume needs a results file");
  }
  config.Proxies = proxyList(proxies, proxiesFile);
  // The command line wins; the environment only fills what was left empty.
  if (config.AwsAccessKey.empty()) config.AwsAccessKey = env::get_or("MY_AWS_ACCESS_KEY");
  if (config.AwsSecretKey.empty()) config.AwsSecretKey = env::get_or("MY_AWS_SECRET_KEY");
  if (config.AwsRegion.empty()) config.AwsRegion = env::get_or("MY_AWS_REGION");
  config.MapsURL = mapsURL();

  // The order of the branches is the precedence: the install variable beats the flags, then come
  // the invoker, the Lambda function and -web. Without these a Dsn means a database mode, else an
  // input file means the file mode, and with neither the web mode runs.
  if (env::get("PLAYWRIGHT_INSTALL_ONLY") == "1") {
    config.RunMode = RunModeInstallPlaywright;
  } else if (invoker) {
    config.RunMode = RunModeAwsLambdaInvoker;
  } else if (lambda) {
    config.RunMode = RunModeAwsLambda;
  } else if (web) {
    config.RunMode = RunModeWeb;
  } else if (config.Dsn.empty()) {
    config.RunMode = config.InputFile.empty() ? RunModeWeb : RunModeFile;
  } else {
    config.RunMode = config.ProduceOnly ? RunModeDatabaseProduce : RunModeDatabase;
  }
  // Depends on RunMode, so it must follow the choice above.
  checkServiceSettings(config);
  // The modes that seed their searches from this command line; the others take theirs from jobs.
  if (config.FastMode &&
      (config.RunMode == RunModeFile || config.RunMode == RunModeDatabaseProduce)) {
    try {
      // The result is dropped; the call is made for its exceptions, as on latitude 91 or zoom 22,
      // so that a bad centre ends as a usage error before the run starts.
      FastModeCenter(config.GeoCoordinates, config.Zoom, config.Radius);
    } catch (const std::invalid_argument& error) {
      throw UsageError(error.what());
    }
  }
  return config;
}

}  // namespace qm::runner
