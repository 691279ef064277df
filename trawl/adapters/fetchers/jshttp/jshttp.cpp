#include "trawl/adapters/fetchers/jshttp/jshttp.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "common/error.h"
#include "common/url.h"
#include "trawl/adapters/browsers/playwright/connection.h"
#include "trawl/adapters/browsers/playwright/install.h"
#include "trawl/adapters/browsers/playwright/page.h"
#include "trawl/adapters/browsers/playwright/presentation.h"
#include "trawl/adapters/proxy/socks5relay.h"

namespace qm::trawl::jshttp {
namespace {

constexpr Duration LAUNCH_TIME = 3min;
constexpr Duration SETUP_TIME = 1min;

std::string guidOf(const json::Object& result, const char* name) {
  return json::to_text(json::member(json::member(result, name), "guid"));
}

// The proxy as the browser takes it: the address alone, the login apart.
json::Object browserProxy(const std::string& proxy) {
  const url::Parts parts = url::split(proxy).value();
  const url::Authority authority = url::split_authority(parts.authority);
  json::Object settings{
      {"server", fmt::format("{}://{}:{}", parts.scheme, authority.host, authority.port)}};
  if (!authority.user.empty()) settings["username"] = authority.user;
  if (!authority.password.empty()) settings["password"] = authority.password;
  return settings;
}

// A browser context with the pages that it opened.
struct ContextSlot {
  std::mutex mutex;
  std::string guid;              // where new pages open; empty until one is needed
  std::uint64_t generation = 0;  // of the browser that it lives in
  int pagesOpened = 0;
  std::map<std::string, int> openPages;  // by context, those still open
  json::Object proxy;
};

// One page at a time for one fetch at a time.
struct Lane {
  ContextSlot* slot = nullptr;
  std::string page;
  std::string context;
  std::uint64_t generation = 0;
  int uses = 0;
};

class JsFetcher final : public Fetcher {
 public:
  JsFetcher(playwright::Installation installation, Options options, const logging::Logger& logger)
      : installation_(std::move(installation)),
        options_(std::move(options)),
        presentation_(playwright::MachinePresentation(options_.Language)),
        logger_(logger),
        slots_(static_cast<std::size_t>(std::max(options_.PoolSize, 1))) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!options_.Proxies.empty())
        slots_[i].proxy = proxyFor(options_.Proxies[i % options_.Proxies.size()]);
      for (int page = 0; page < std::max(options_.PagesPerBrowser, 1); ++page) {
        lanes_.push_back(Lane{&slots_[i]});
      }
    }
    for (Lane& lane : lanes_) free_.push_back(&lane);
  }

  ~JsFetcher() override { Close(); }

  Response Fetch(const Context& context, IJob& job) override;
  void Close() override;

 private:
  Lane& takeLane(const Context& context) {
    std::unique_lock lock(mutex_);
    laneFreed_.wait(lock, context.token(), [&] { return !free_.empty(); });
    context.throw_if_done();
    Lane* lane = free_.front();
    free_.pop_front();
    return *lane;
  }

  void giveBack(Lane& lane) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(&lane);
    }
    laneFreed_.notify_one();
  }

  struct Browser {
    std::shared_ptr<playwright::Connection> connection;
    std::string guid;
    std::string version;
    std::uint64_t generation = 0;
  };

  // The browser cannot log in to a socks5 proxy: a relay on this machine does it for the browser.
  json::Object proxyFor(const std::string& proxy) {
    if (!proxy::NeedsRelay(proxy)) return browserProxy(proxy);
    std::unique_ptr<proxy::Socks5Relay>& relay = relays_[proxy];
    if (!relay) relay = std::make_unique<proxy::Socks5Relay>(proxy, logger_);
    return {{"server", relay->Address()}};
  }

  Browser browser(const Context& context);
  playwright::Page page(const Context& context, Lane& lane, const Browser& current);
  void closePage(const Browser& current, Lane& lane);

  const playwright::Installation installation_;
  const Options options_;
  const playwright::Presentation presentation_;
  const logging::Logger& logger_;

  // Before the browser, which they serve until it has closed.
  std::map<std::string, std::unique_ptr<proxy::Socks5Relay>> relays_;

  std::mutex browserMutex_;  // held while the browser starts
  Browser browser_;
  bool closed_ = false;

  std::mutex mutex_;
  std::condition_variable_any laneFreed_;
  std::deque<ContextSlot> slots_;
  std::deque<Lane> lanes_;
  std::deque<Lane*> free_;
};

JsFetcher::Browser JsFetcher::browser(const Context& context) {
  std::lock_guard lock(browserMutex_);
  if (closed_) throw BrowserClosed("the browser fetcher is closed");
  if (browser_.connection && browser_.connection->IsAlive() &&
      !browser_.connection->IsClosed(browser_.guid)) {
    return browser_;
  }
  if (browser_.connection) {
    // Its jobs failed and are retried; a new driver brings a new browser.
    logger_.Error("the browser ended; starting a new one");
    browser_.connection->Close();
    browser_.connection.reset();
  }
  auto connection = std::make_shared<playwright::Connection>(installation_, logger_);
  json::Object launch{{"headless", !options_.Headfull},
                      {"args", playwright::LaunchArguments(presentation_, options_.DisableImages)}};
  if (!installation_.Browser.empty()) launch["executablePath"] = installation_.Browser.string();
  const json::Object launched =
      connection->Call(context, connection->Chromium(), "launch", std::move(launch), LAUNCH_TIME);
  const std::string guid = guidOf(launched, "browser");
  const std::string version = json::to_text(json::member(connection->Initializer(guid), "version"));
  browser_ = {connection, guid, version, browser_.generation + 1};
  return browser_;
}

playwright::Page JsFetcher::page(const Context& context, Lane& lane, const Browser& current) {
  if (!lane.page.empty() && lane.generation == current.generation) {
    if (!current.connection->IsClosed(lane.page))
      return playwright::Page(*current.connection, lane.page);
    closePage(current, lane);  // it crashed
  }
  lane = Lane{lane.slot};
  ContextSlot& slot = *lane.slot;
  std::lock_guard lock(slot.mutex);
  if (slot.generation != current.generation || current.connection->IsClosed(slot.guid)) {
    // The old browser took its contexts with it.
    slot.guid.clear();
    slot.openPages.clear();
    slot.generation = current.generation;
  }
  if (slot.guid.empty()) {
    json::Object settings = playwright::ContextSettings(presentation_, current.version);
    if (!slot.proxy.empty()) settings["proxy"] = slot.proxy;
    slot.guid = guidOf(current.connection->Call(context, current.guid, "newContext",
                                                std::move(settings), SETUP_TIME),
                       "context");
    slot.pagesOpened = 0;
  }
  lane.page =
      guidOf(current.connection->Call(context, slot.guid, "newPage", {}, SETUP_TIME), "page");
  lane.context = slot.guid;
  lane.generation = current.generation;
  ++slot.openPages[slot.guid];
  // A context that opened its share of pages takes no more; it closes with its last page.
  if (options_.BrowserReuseLimit > 0 && ++slot.pagesOpened >= options_.BrowserReuseLimit) {
    slot.guid.clear();
  }
  return playwright::Page(*current.connection, lane.page);
}

void JsFetcher::closePage(const Browser& current, Lane& lane) {
  ContextSlot& slot = *lane.slot;
  const Lane old = std::exchange(lane, Lane{lane.slot});
  if (old.page.empty() || old.generation != current.generation) return;
  // Closing is tidying, which the next fetch need not wait for: a page that fails to close
  // leaves nothing that it would meet.
  try {
    current.connection->Post(old.page, "close", {}, 10s);
  } catch (const BrowserError&) {
  }
  std::lock_guard lock(slot.mutex);
  if (slot.generation != old.generation) return;
  const auto open = slot.openPages.find(old.context);
  if (open == slot.openPages.end() || --open->second > 0) return;
  slot.openPages.erase(open);
  if (old.context != slot.guid) {
    try {
      current.connection->Post(old.context, "close", {}, 10s);
    } catch (const BrowserError&) {
    }
  }
}

Response JsFetcher::Fetch(const Context& context, IJob& job) {
  Response response;
  response.URL = job.GetFullURL();
  const Instant started = std::chrono::steady_clock::now();
  Lane& lane = takeLane(context);
  Browser current;
  bool keep = false;
  try {
    current = browser(context);
    playwright::Page driven = page(context, lane, current);
    response = job.BrowserActions(context, driven);
    if (response.Error == nullptr && job.DoScreenshot()) {
      response.Screenshot = driven.Screenshot(context, 30s);
    }
    ++lane.uses;
    keep =
        !driven.Broken() && (options_.PageReuseLimit <= 0 || lane.uses < options_.PageReuseLimit);
  } catch (const std::exception&) {
    if (context.done()) {
      if (current.connection) closePage(current, lane);
      giveBack(lane);
      context.throw_if_done();
    }
    response.Error = std::current_exception();
  }
  if (!keep && current.connection) closePage(current, lane);
  giveBack(lane);
  response.Duration = std::chrono::steady_clock::now() - started;
  return response;
}

void JsFetcher::Close() {
  std::lock_guard lock(browserMutex_);
  closed_ = true;
  if (browser_.connection) {
    try {
      browser_.connection->Call({}, browser_.guid, "close", {}, 10s);
    } catch (const BrowserError&) {
      // The driver ends the browser as it ends itself.
    }
    browser_.connection->Close();
  }
  browser_ = {};
  relays_.clear();
}

}  // namespace

std::unique_ptr<Fetcher> NewFetcher(const Context& context, Options options,
                                    const logging::Logger& logger) {
  for (const std::string& proxy : options.Proxies) {
    if (!url::split(proxy)) throw std::invalid_argument("a proxy is not a URL");
  }
  return std::make_unique<JsFetcher>(playwright::Install(context, logger), std::move(options),
                                     logger);
}

}  // namespace qm::trawl::jshttp
