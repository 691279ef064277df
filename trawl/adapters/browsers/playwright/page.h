// A page of a browser that a Connection drives, as jobs see it.
#pragma once

#include <string>

#include "trawl/adapters/browsers/playwright/connection.h"
#include "trawl/browser.h"

namespace qm::trawl::playwright {

class Page final : public BrowserPage {
 public:
  // `connection` must outlive the page, which does not close the driver's page.
  Page(Connection& connection, std::string guid);

  // Whether the page should not serve again: the browser lost it, or a call was left unanswered.
  bool Broken() const { return broken_; }

  PageResponse Goto(const Context& context, const std::string& url, Duration timeout,
                    WaitUntil waitUntil) override;
  bool WaitForSelector(const Context& context, const std::string& selector, Duration timeout,
                       ElementState state) override;
  json::Value EvaluateExpression(const Context& context, std::string_view expression,
                                 Duration timeout, const json::Value& arg,
                                 bool isFunction) override;
  bool WaitForFunction(const Context& context, std::string_view expression, Duration timeout,
                       const json::Value& arg) override;
  void Click(const Context& context, const std::string& selector, Duration timeout) override;
  bool ClickElement(const Context& context, std::string_view expression, const json::Value& arg,
                    Duration timeout) override;
  std::string Content(const Context& context, Duration timeout) override;
  std::string URL() const override;
  std::vector<unsigned char> Screenshot(const Context& context, Duration timeout) override;

 private:
  json::Object call(const Context& context, const std::string& guid, const std::string& method,
                    json::Object params, Duration timeout);

  Connection& connection_;
  std::string guid_;
  std::string frame_;
  bool broken_ = false;
};

}  // namespace qm::trawl::playwright
