/*
 * Finds e-mail addresses in HTML in two passes, first in mailto: links and then in the remaining
 * text. Loose patterns pick the candidates, and IsValidEmail decides on each, so both passes share
 * one set of rules and one set of addresses seen.
 */
#include "engine/listing/emails.h"

#include <array>

#include "common/regex.h"
#include "common/text.h"
#include "common/url.h"

namespace qm::listing {
namespace {

const Regex MAILTO(R"((?i)mailto:([^"'?\s<>]+))");
const Regex ADDRESS(
    R"([A-Za-z0-9][A-Za-z0-9._%+-]{0,63}@[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}\.)+[A-Za-z]{2,24})");
const Regex VALID(
    R"([A-Za-z0-9._%+-]{1,64}@(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,24})");

constexpr std::array FILE_TYPES = {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp",
                                   "ico", "css", "js",   "pdf", "mp4", "webm", "avif"};

}  // namespace

bool IsValidEmail(std::string_view address) {
  if (!VALID.full_match(address)) return false;
  if (text::contains(address, "..")) return false;
  const std::string top = text::lower(address.substr(address.rfind('.') + 1));
  for (const char* type : FILE_TYPES) {
    if (top == type) return false;
  }
  return true;
}

std::vector<std::string> FindEmails(std::string_view html) {
  std::vector<std::string> found;
  text::Set seen;
  const auto add = [&](std::string_view candidate) {
    std::string address(text::strip(text::trim(candidate), "."));
    if (!IsValidEmail(address)) return;
    const std::string key = text::lower(address);
    // Compared in lower case but kept as first spelled.
    if (seen.insert(key).second) found.push_back(std::move(address));
  };
  MAILTO.for_each(html, [&](const Match& match) { add(url::unescape(match[1])); });
  // The links are read already, and their escapes would read as parts of addresses.
  const std::string text = MAILTO.replace_all(html, " ");
  ADDRESS.for_each(text, [&](const Match& match) { add(match[0]); });
  return found;
}

}  // namespace qm::listing
