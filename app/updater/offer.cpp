#include "app/updater/offer.h"

#include <stdexcept>

#include <fmt/core.h>

#include "common/ed25519.h"
#include "common/encoding.h"
#include "common/http_client.h"

namespace qm::updater {
namespace {

constexpr Duration NETWORK_TIMEOUT = 15s;

std::string decoded(const json::Object& reply, std::string_view member) {
  const json::Value& value = json::member(reply, member);
  std::optional<std::string> bytes;
  if (value.is_string()) bytes = encoding::from_base64(value.get_string());
  if (!bytes) {
    throw std::runtime_error(fmt::format("the update offer's {} is missing or no base64", member));
  }
  return *bytes;
}

bool is_text(const json::Value& value, std::string_view expected) {
  return value.is_string() && value.get_string() == expected;
}

std::string offer_url(const Config& config) {
  std::string_view base = config.service_base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  return fmt::format("{}/v1/update?os={}&v={}", base, config.channel, config.app_version);
}

}  // namespace

std::string user_agent(const Config& config) { return "Quillmoor/" + config.app_version; }

std::optional<json::Object> read_offer(std::string_view reply, const Config& config) {
  const json::Value parsed = json::parse(reply);
  if (!parsed.is_object()) throw std::runtime_error("the update service's answer is no object");
  const json::Object& answer = parsed.get_object();
  if (!json::is_set(json::member(answer, "ok"))) return std::nullopt;

  const std::string payload = decoded(answer, "token");
  const std::string signature = decoded(answer, "sig");
  const std::optional<std::string> key = encoding::from_hex(config.update_public_key);
  if (!key || !ed25519::verify(*key, payload, signature)) return std::nullopt;

  std::optional<json::Object> offer = json::parse_object(payload);
  if (!offer) throw std::runtime_error("the signed update offer is no JSON object");
  if (!is_text(json::member(*offer, "product"), PRODUCT) ||
      !is_text(json::member(*offer, "os"), config.channel)) {
    return std::nullopt;
  }
  return offer;
}

std::optional<json::Object> fetch_info(const Config& config, const Context& context) {
  if (config.service_base_url.empty()) return std::nullopt;
  const http::Response response = http::send({.url = offer_url(config),
                                              .headers = {{"User-Agent", user_agent(config)}},
                                              .idle_timeout = NETWORK_TIMEOUT,
                                              .max_body_size = std::size_t{1} << 20},
                                             context);
  if (!response.ok()) {
    throw std::runtime_error(
        fmt::format("The update service answered HTTP {} at {}.", response.status, response.url));
  }
  return read_offer(response.body, config);
}

}  // namespace qm::updater
