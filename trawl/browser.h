// The browser page that a job drives in BrowserActions.
//
// Every operation blocks until the browser has answered, `timeout` has passed or `context` has
// ended. Failures throw: BrowserError for what the browser refused or could not do (its text is
// the browser's, with the network error name such as "net::ERR_NAME_NOT_RESOLVED" for a load that
// failed on the network), BrowserTimeout when the time ran out, BrowserClosed when the browser
// went away under the page (it crashed or the run is ending), and the context's cause when that
// ended first. After BrowserClosed the page is useless; the fetcher replaces the browser and the
// attempt fails, so that the loop retries the job.
//
// Threads: a page is lent to one job at a time and is used from that job's thread only.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/duration.h"
#include "common/json.h"

namespace qm::trawl {

class BrowserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BrowserTimeout : public BrowserError {
 public:
  using BrowserError::BrowserError;
};

class BrowserClosed : public BrowserError {
 public:
  using BrowserError::BrowserError;
};

// When a load counts as done.
enum class WaitUntil { Load, DOMContentLoaded, NetworkIdle, Commit };

// What an element must be for WaitForSelector to return.
enum class ElementState { Attached, Detached, Visible, Hidden };

// The main document's answer to a load.
struct PageResponse {
  int Status = 0;   // 0 when the page came without a response, as from the cache
  std::string URL;  // after redirects
};

class BrowserPage {
 public:
  virtual ~BrowserPage() = default;

  // Loads `url` in the main frame.
  virtual PageResponse Goto(const Context& context, const std::string& url, Duration timeout,
                            WaitUntil waitUntil = WaitUntil::Load) = 0;

  // Returns true once an element matches `selector` (Playwright's selector syntax, CSS by default)
  // in `state`; false when `timeout` passed first.
  virtual bool WaitForSelector(const Context& context, const std::string& selector,
                               Duration timeout, ElementState state = ElementState::Visible) = 0;

  // Evaluates `expression` in the page and gives its value as JSON (undefined as null). With
  // `isFunction`, the expression is a function and is called with `arg`. A value that has no
  // JSON form (a DOM node, a function) is null.
  virtual json::Value EvaluateExpression(const Context& context, std::string_view expression,
                                         Duration timeout, const json::Value& arg = {},
                                         bool isFunction = false) = 0;

  // Returns true once the function `expression` gives a truthy value for `arg`, tried on every
  // animation frame; false when `timeout` passed first. Waiting for a feed to grow after a scroll
  // is this, with the scroll done by EvaluateExpression.
  virtual bool WaitForFunction(const Context& context, std::string_view expression,
                               Duration timeout, const json::Value& arg = {}) = 0;

  // Clicks the first element that matches `selector`, as a user would: scrolled into view, once
  // it is visible, enabled and still. For buttons such as "Reject all".
  virtual void Click(const Context& context, const std::string& selector, Duration timeout) = 0;

  // Clicks, as Click does, the element that the function `expression` gives for `arg`: the very
  // element that a script picked out. Returns false, clicking nothing, when it gives no element.
  virtual bool ClickElement(const Context& context, std::string_view expression,
                            const json::Value& arg, Duration timeout) = 0;

  // The HTML of the page as it is now.
  virtual std::string Content(const Context& context, Duration timeout) = 0;

  // The page's address as it is now.
  virtual std::string URL() const = 0;

  // A PNG of the visible part.
  virtual std::vector<unsigned char> Screenshot(const Context& context, Duration timeout) = 0;
};

}  // namespace qm::trawl
