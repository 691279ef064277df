// The host at the start of a website text, as the cleaning's two host patterns read it.
#pragma once

#include <span>
#include <string_view>

namespace qm::clean_leads {

// The host that starts the lower-cased `website` when it is read as an optional "http://" or
// "https://", at most one of `labels` (such as "www."), and a host of at least one character up
// to the first "/", ":", "?" or "#", and also up to white space or an invalid byte when
// `spaces_end_host`. The longer readings are tried first, as a backtracking match would; empty
// when there is no host. A view into `website`.
std::string_view leading_host(std::string_view website, std::span<const std::string_view> labels,
                              bool spaces_end_host);

}  // namespace qm::clean_leads
