/*
 * Loads the settings file over the defaults and saves changes to it. Changes go through
 * update_settings, which holds the app's settings lock from load to write; plain loads take no
 * lock and rely on the file being replaced whole. save_user_settings is one such change, which
 * cleans or clamps the three members it knows.
 */
#include "app/server/core/settings.h"

#include <mutex>

#include "app/server/core/app.h"
#include "app/server/core/helpers.h"
#include "common/files.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::core {
namespace {

constexpr std::size_t NAME_LENGTH = 40;

// Cut before trimming, so that leading blanks count toward the length.
std::string clean_name(const json::Value& name) {
  const std::string text = json::to_text(name);
  const std::string_view kept = text::trim(utf8::head(text, NAME_LENGTH));
  // A blank name becomes "there", so a saved name is not empty.
  return kept.empty() ? "there" : std::string(kept);
}

}  // namespace

json::Object default_settings() {
  return {{"name", ""}, {"concurrency", RECOMMENDED.concurrency}, {"depth", RECOMMENDED.depth}};
}

json::Object load_settings(const App& app) {
  json::Object settings = default_settings();
  const json::Value stored = json::load(app.settings_path);
  if (stored.is_object()) {
    // Setting a key that exists keeps its place, so the defaults' members come first in their own
    // order and the file's others follow.
    for (const auto& [key, value] : stored.get_object()) settings[key] = value;
  }
  return settings;
}

json::Object update_settings(App& app, const std::function<void(json::Object&)>& change) {
  // Taken before the load: two writers that loaded the same state would each write back without
  // the other's change.
  const std::lock_guard lock(app.settings_lock);
  json::Object settings = load_settings(app);
  // If `change` throws, nothing is written.
  change(settings);
  files::replace(app.settings_path, json::write(settings, json::SPACED_ASCII));
  return settings;
}

json::Object save_user_settings(App& app, const json::Object& body) {
  return update_settings(app, [&](json::Object& settings) {
    const json::Value* name = body.if_contains("name");
    // Without a name in the body the stored one is cleaned again, which also turns the default ""
    // into "there".
    settings["name"] = clean_name(name != nullptr ? *name : settings["name"]);
    // The fallback is the stored value, so a member that is absent or does not convert leaves it
    // as it was.
    settings["concurrency"] =
        clamp(json::member(body, "concurrency"), 1, 8, settings["concurrency"]);
    settings["depth"] = clamp(json::member(body, "depth"), 1, 20, settings["depth"]);
  });
}

}  // namespace qm::core
