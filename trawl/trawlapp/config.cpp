#include "trawl/trawlapp/config.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "common/number.h"
#include "common/url.h"
#include "trawl/adapters/proxy/socks5relay.h"

namespace qm::trawl::trawlapp {

BrowserOption Headfull() {
  return [](BrowserOptions& options) { options.Headfull = true; };
}

BrowserOption DisableImages() {
  return [](BrowserOptions& options) { options.DisableImages = true; };
}

BrowserOption Language(std::string language) {
  return [language = std::move(language)](BrowserOptions& options) { options.Language = language; };
}

namespace {

// The field rules but the one on writers, which the options that check at once cannot know yet.
void checkFields(const Config& config) {
  if (config.Concurrency < 1) {
    throw ConfigError(fmt::format("invalid configuration: concurrency must be at least 1, not {}",
                                  config.Concurrency));
  }
  if (config.BrowserPoolSize < 0) {
    throw ConfigError(
        fmt::format("invalid configuration: browser pool size must be 0 or more, not {}",
                    config.BrowserPoolSize));
  }
  if (config.MaxPagesPerBrowser < 1) {
    throw ConfigError(
        fmt::format("invalid configuration: pages per browser must be at least 1, not {}",
                    config.MaxPagesPerBrowser));
  }
}

}  // namespace

void Validate(const Config& config) {
  checkFields(config);
  if (config.Writers.empty()) {
    throw ConfigError("invalid configuration: at least one result writer is needed");
  }
  for (const auto& writer : config.Writers) {
    if (!writer) throw ConfigError("invalid configuration: a result writer is missing");
  }
}

Config NewConfig(std::vector<std::shared_ptr<ResultWriter>> writers, const Options& options) {
  Config config;
  config.Writers = std::move(writers);
  for (const Option& option : options) option(config);
  Validate(config);
  return config;
}

namespace {

void requireNotNegative(int n, const char* what) {
  if (n < 0) throw ConfigError(fmt::format("{} must be 0 or more, not {}", what, n));
}

void checkProxy(const std::string& proxy) {
  const auto parts = url::split(proxy);
  const bool known =
      parts && (parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "socks5");
  // The text of a proxy may hold its password, which an error must not show.
  const std::string shown =
      parts ? parts->scheme + "://" + url::split_authority(parts->authority).host
            : std::string("the given text");
  if (known) {
    const url::Authority authority = url::split_authority(parts->authority);
    // Refused here, before a run empties its results file, rather than by the relay.
    if (proxy::NeedsRelay(proxy) && !proxy::IsSendableLogin(authority.user, authority.password)) {
      throw ConfigError(fmt::format(
          "invalid proxy {}: a socks5 proxy's user name and password are 1 to 255 bytes each",
          shown));
    }
    const std::optional<std::int64_t> port = number::parse_integer(authority.port);
    if (!authority.host.empty() && port && *port >= 1 && *port <= 65535) return;
  }
  throw ConfigError(fmt::format(
      "invalid proxy {}: a proxy is scheme://[user:password@]host:port, with the scheme http, "
      "https or socks5",
      shown));
}

}  // namespace

Option WithConcurrency(int n) {
  return [n](Config& config) {
    config.Concurrency = n;
    Validate(config);
  };
}

Option WithMaxPagesPerBrowser(int n) {
  return [n](Config& config) {
    config.MaxPagesPerBrowser = n;
    Validate(config);
  };
}

Option WithBrowserPoolSize(int n) {
  return [n](Config& config) {
    config.BrowserPoolSize = n;
    Validate(config);
  };
}

Option WithProvider(std::shared_ptr<JobProvider> provider) {
  return [provider = std::move(provider)](Config& config) {
    if (!provider) throw ConfigError("provider cannot be nil");
    config.Provider = provider;
  };
}

Option WithExitOnInactivity(Duration duration) {
  return [duration](Config& config) {
    if (duration < Duration::zero()) {
      throw ConfigError("the inactivity limit must be 0 or more");
    }
    config.ExitOnInactivity = duration;
  };
}

Option WithJS(std::vector<BrowserOption> options) {
  return [options = std::move(options)](Config& config) {
    config.Fetcher = FetcherKind::Browser;
    for (const BrowserOption& option : options) option(config.Browser);
  };
}

Option WithStealth(std::string preset) {
  return [preset = std::move(preset)](Config& config) {
    if (preset != "firefox") {
      throw ConfigError(
          fmt::format("unknown browser preset \"{}\": the preset is \"firefox\"", preset));
    }
    config.Fetcher = FetcherKind::Stealth;
    config.StealthPreset = preset;
  };
}

Option WithProxies(std::vector<std::string> proxies) {
  return [proxies = std::move(proxies)](Config& config) {
    for (const std::string& proxy : proxies) checkProxy(proxy);
    config.Proxies = proxies;
  };
}

Option WithPageReuseLimit(int n) {
  return [n](Config& config) {
    requireNotNegative(n, "the page reuse limit");
    config.PageReuseLimit = n;
  };
}

Option WithBrowserReuseLimit(int n) {
  return [n](Config& config) {
    requireNotNegative(n, "the browser reuse limit");
    config.BrowserReuseLimit = n;
  };
}

Option WithLogger(std::shared_ptr<logging::Logger> logger) {
  return [logger = std::move(logger)](Config& config) {
    if (!logger) throw ConfigError("logger cannot be nil");
    config.Logger = logger;
  };
}

Option WithClock(qm::Clock& clock) {
  return [&clock](Config& config) { config.Clock = &clock; };
}

}  // namespace qm::trawl::trawlapp
