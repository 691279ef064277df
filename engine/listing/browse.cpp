#include "engine/listing/browse.h"

#include <fmt/core.h>

#include "common/text.h"
#include "engine/listing/selectors.h"

namespace qm::listing {
namespace {

// The consent form's control that refuses, known by its label, its value or its text; null when
// the page has none. Detection and the press take the same element.
constexpr std::string_view REJECT_CONTROL_SCRIPT = R"((S) => Array.from(
  document.querySelectorAll(S.consentControls)).find((b) =>
    (b.getAttribute('aria-label') || b.value || b.textContent || '').trim() === S.consentText) || null)";

// Gives "sorry", "consent", "place", "feed", "none", or "" while the page is not drawn yet.
const std::string CLASSIFY_SCRIPT = fmt::format(R"((S) => {{
  const has = (sel) => document.querySelector(sel) !== null;
  if (location.pathname.includes(S.sorryPath)) return 'sorry';
  if (({})(S)) return 'consent';
  if (location.pathname.includes(S.placePath) && has(S.main + ' ' + S.title)) return 'place';
  if (has(S.feed + ' ' + S.feedLink)) return 'feed';
  const main = document.querySelector(S.main);
  if (main && new RegExp(S.noResults, 'i').test(main.textContent)) return 'none';
  return '';
}})",
                                                REJECT_CONTROL_SCRIPT);

constexpr int MOST_CONSENT_FORMS = 2;
// A navigation under way destroys the page's script context; the next try meets the new page.
constexpr int MOST_NAVIGATION_RACES = 5;

void checkStatus(int status, const std::string& url) {
  if (status == 429) throw PageBlocked(fmt::format("the page answered status 429: {}", url));
  if (status >= 500) {
    throw PageRefused(fmt::format("the page answered status {}: {}", status, url));
  }
  if (text::contains(url, SELECTORS.SorryPath)) {
    throw PageBlocked(fmt::format("the site took the browser for a robot: {}", url));
  }
}

std::string classify(const Context& context, trawl::BrowserPage& page) {
  for (int race = 0;; ++race) {
    try {
      if (!page.WaitForFunction(context, CLASSIFY_SCRIPT, PAGE_TIMEOUT, PageSelectors())) {
        throw trawl::BrowserTimeout(fmt::format(
            "the page showed no results, place or end within {}s: {}",
            std::chrono::duration_cast<std::chrono::seconds>(PAGE_TIMEOUT).count(), page.URL()));
      }
      return json::to_text(
          page.EvaluateExpression(context, CLASSIFY_SCRIPT, SCRIPT_TIMEOUT, PageSelectors(), true));
    } catch (const trawl::BrowserTimeout&) {
      throw;
    } catch (const trawl::BrowserClosed&) {
      throw;
    } catch (const trawl::BrowserError&) {
      if (race >= MOST_NAVIGATION_RACES || context.done()) throw;
    }
  }
}

}  // namespace

const json::Value& PageSelectors() {
  static const json::Value selectors = SelectorsForPages();
  return selectors;
}

PageKind LoadMapsPage(const Context& context, trawl::BrowserPage& page, const std::string& url,
                      trawl::Response& response) {
  const trawl::PageResponse loaded = page.Goto(context, url, PAGE_TIMEOUT);
  response.URL = loaded.URL.empty() ? url : loaded.URL;
  response.StatusCode = loaded.Status;
  checkStatus(loaded.Status, response.URL);
  for (int consents = 0, unsettled = 0;;) {
    const std::string kind = classify(context, page);
    response.URL = page.URL();
    if (kind == "sorry") checkStatus(200, response.URL);
    if (kind == "feed") return PageKind::Feed;
    if (kind == "place") return PageKind::Place;
    if (kind == "none") return PageKind::NoResults;
    if (kind == "consent") {
      if (++consents > MOST_CONSENT_FORMS) {
        throw PageRefused(fmt::format("the consent form did not go away: {}", response.URL));
      }
      // Gone in the meantime: the next look tells what came instead.
      page.ClickElement(context, REJECT_CONTROL_SCRIPT, PageSelectors(), SCRIPT_TIMEOUT);
    } else if (++unsettled > MOST_NAVIGATION_RACES) {
      // It showed something, and then nothing again, each time it was read.
      throw trawl::BrowserTimeout("the page kept changing while it was read: " + response.URL);
    }
  }
}

}  // namespace qm::listing
