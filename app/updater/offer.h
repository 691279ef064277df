// The signed update offer of the makers' service. Only a payload signed by the update key, for
// this product and this channel, counts as an offer; nothing else of the reply is trusted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/updater/config.h"
#include "common/context.h"
#include "common/json.h"

namespace qm::updater {

inline constexpr std::string_view PRODUCT = "quillmoor-update";

// The offer in the service's reply {"ok", "token", "sig"}: the signed payload, whole. Nothing when
// `ok` is not set, the signature does not verify or the payload is for another product or
// channel. Throws when the reply is not a JSON object, `token` or `sig` is missing or no base64,
// or the payload is not a JSON object.
std::optional<json::Object> read_offer(std::string_view reply, const Config& config);

// Asks the service, at <base without trailing "/">/v1/update?os=<channel>&v=<version>, and reads
// its offer; nothing without a service. Throws http::TransportError when no answer comes,
// std::runtime_error for an error status, and what `read_offer` throws.
std::optional<json::Object> fetch_info(const Config& config, const Context& context = {});

// The User-Agent of every request of the updater.
std::string user_agent(const Config& config);

}  // namespace qm::updater
