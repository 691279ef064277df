#include "trawl/adapters/browsers/playwright/page.h"

#include <openssl/evp.h>

namespace qm::trawl::playwright {
namespace {

const char* lifecycle(WaitUntil waitUntil) {
  switch (waitUntil) {
    case WaitUntil::DOMContentLoaded:
      return "domcontentloaded";
    case WaitUntil::NetworkIdle:
      return "networkidle";
    case WaitUntil::Commit:
      return "commit";
    case WaitUntil::Load:
      break;
  }
  return "load";
}

const char* stateName(ElementState state) {
  switch (state) {
    case ElementState::Attached:
      return "attached";
    case ElementState::Detached:
      return "detached";
    case ElementState::Hidden:
      return "hidden";
    case ElementState::Visible:
      break;
  }
  return "visible";
}

std::string guidOf(const json::Value& reference) {
  return json::to_text(json::member(reference, "guid"));
}

std::vector<unsigned char> decodeBase64(std::string_view text) {
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  const int size =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (size < 0) throw BrowserError("the browser sent a screenshot that is not base64");
  // The decoder counts the padding as bytes.
  std::size_t length = static_cast<std::size_t>(size);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) --length;
  bytes.resize(length);
  return bytes;
}

}  // namespace

Page::Page(Connection& connection, std::string guid)
    : connection_(connection),
      guid_(std::move(guid)),
      frame_(guidOf(json::member(connection_.Initializer(guid_), "mainFrame"))) {
  if (frame_.empty()) throw BrowserError("the browser gave a page without a frame");
}

json::Object Page::call(const Context& context, const std::string& guid, const std::string& method,
                        json::Object params, Duration timeout) {
  try {
    return connection_.Call(context, guid, method, std::move(params), timeout);
  } catch (const BrowserClosed&) {
    broken_ = true;
    throw;
  } catch (const BrowserTimeout&) {
    // The driver ended the call; the page is as it was.
    throw;
  } catch (const BrowserError&) {
    throw;
  } catch (...) {
    // The context ended while the driver was still at it.
    broken_ = true;
    throw;
  }
}

PageResponse Page::Goto(const Context& context, const std::string& url, Duration timeout,
                        WaitUntil waitUntil) {
  json::Object result;
  try {
    result =
        call(context, frame_, "goto", {{"url", url}, {"waitUntil", lifecycle(waitUntil)}}, timeout);
  } catch (...) {
    // A page whose load failed refuses the next one for a moment: it is not used again.
    broken_ = true;
    throw;
  }
  PageResponse response;
  response.URL = url;
  if (const std::string answer = guidOf(json::member(result, "response")); !answer.empty()) {
    const json::Value initializer = connection_.Initializer(answer);
    response.Status =
        static_cast<int>(json::to_real(json::member(initializer, "status")).value_or(0));
    response.URL = json::to_text(json::member(initializer, "url"));
  }
  return response;
}

bool Page::WaitForSelector(const Context& context, const std::string& selector, Duration timeout,
                           ElementState state) {
  try {
    call(context, frame_, "waitForSelector",
         {{"selector", selector}, {"state", stateName(state)}, {"omitReturnValue", true}}, timeout);
    return true;
  } catch (const BrowserTimeout&) {
    return false;
  }
}

json::Value Page::EvaluateExpression(const Context& context, std::string_view expression,
                                     Duration timeout, const json::Value& arg, bool isFunction) {
  const json::Object result = call(
      context, frame_, "evaluateExpression",
      {{"expression", expression}, {"isFunction", isFunction}, {"arg", SerializeArgument(arg)}},
      timeout);
  return ParseSerialized(json::member(result, "value"));
}

bool Page::WaitForFunction(const Context& context, std::string_view expression, Duration timeout,
                           const json::Value& arg) {
  json::Object result;
  try {
    result =
        call(context, frame_, "waitForFunction",
             {{"expression", expression}, {"isFunction", true}, {"arg", SerializeArgument(arg)}},
             timeout);
  } catch (const BrowserTimeout&) {
    return false;
  }
  // The truthy value comes back as a handle, which would live as long as the page.
  if (const std::string handle = guidOf(json::member(result, "handle")); !handle.empty()) {
    try {
      connection_.Post(handle, "dispose", {}, 10s);
    } catch (const BrowserError&) {
    }
  }
  return true;
}

void Page::Click(const Context& context, const std::string& selector, Duration timeout) {
  call(context, frame_, "click", {{"selector", selector}}, timeout);
}

bool Page::ClickElement(const Context& context, std::string_view expression, const json::Value& arg,
                        Duration timeout) {
  const json::Object result = call(
      context, frame_, "evaluateExpressionHandle",
      {{"expression", expression}, {"isFunction", true}, {"arg", SerializeArgument(arg)}}, timeout);
  const std::string handle = guidOf(json::member(result, "handle"));
  if (handle.empty()) return false;
  // A handle lives as long as its document unless it is let go; a click that navigates lets it go
  // by itself, so letting go may meet a handle that is gone already.
  const auto release = [&] {
    try {
      connection_.Post(handle, "dispose", {}, 10s);
    } catch (const BrowserError&) {
    }
  };
  const bool element =
      json::to_text(json::member(connection_.Initializer(handle), "__type__")) == "ElementHandle";
  try {
    if (element) call(context, handle, "click", {}, timeout);
  } catch (...) {
    release();
    throw;
  }
  release();
  return element;
}

std::string Page::Content(const Context& context, Duration timeout) {
  return json::to_text(json::member(call(context, frame_, "content", {}, timeout), "value"));
}

std::string Page::URL() const {
  return json::to_text(json::member(connection_.Initializer(frame_), "url"));
}

std::vector<unsigned char> Page::Screenshot(const Context& context, Duration timeout) {
  const json::Object result = call(context, guid_, "screenshot", {{"type", "png"}}, timeout);
  return decodeBase64(json::to_text(json::member(result, "binary")));
}

}  // namespace qm::trawl::playwright
