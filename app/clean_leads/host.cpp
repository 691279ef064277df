/*
 * Finds the host in a website text by trying readings from the longest prefix to none and taking
 * the first that leaves a host. The caller's `labels` are tried in their order.
 */
#include "app/clean_leads/host.h"

#include <algorithm>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

std::size_t host_size(std::string_view text, bool spaces_end_host) {
  if (!spaces_end_host) return std::min(text.find_first_of("/:?#"), text.size());
  std::size_t size = 0;
  while (size < text.size()) {
    const char c = text[size];
    if (c == '/' || c == ':' || c == '?' || c == '#') break;
    // Decoding whole code points lets wide white space such as U+3000 end the host, not just ASCII
    // blanks.
    const utf8::Decoded next = utf8::decode(text.substr(size));
    if (!next.valid || text::is_space(next.code_point)) break;
    size += next.size;
  }
  return size;
}

}  // namespace

std::string_view leading_host(std::string_view website, std::span<const std::string_view> labels,
                              bool spaces_end_host) {
  std::size_t scheme = 0;
  if (website.starts_with("https://")) {
    scheme = 8;
  } else if (website.starts_with("http://")) {
    scheme = 7;
  }
  for (const std::size_t skipped : {scheme, std::size_t{0}}) {
    const std::string_view rest = website.substr(skipped);
    for (const std::string_view label : labels) {
      if (!rest.starts_with(label)) continue;
      const std::string_view after = rest.substr(label.size());
      if (const std::size_t size = host_size(after, spaces_end_host); size > 0) {
        return after.substr(0, size);
      }
    }
    if (const std::size_t size = host_size(rest, spaces_end_host); size > 0) {
      return rest.substr(0, size);
    }
    // Without a scheme the second pass would be the same as the first.
    if (skipped == 0) break;
  }
  return {};
}

}  // namespace qm::clean_leads
