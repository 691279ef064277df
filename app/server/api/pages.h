// The interface's page and files that ship beside the program, and the page that stands in for
// them when the app was moved while it ran.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {
struct App;
}

namespace qm::api {

struct StaticFile {
  std::string_view url;
  bool in_data;  // in data/ rather than static/
  std::string_view name;
  std::string_view content_type;
};

// The only files that the server reads for a URL, each under exactly its path.
inline constexpr std::array<StaticFile, 7> STATIC = {{
    {"/static/favicon.svg", false, "favicon.svg", "image/svg+xml"},
    {"/static/icon.png", false, "icon.png", "image/png"},
    {"/static/outfit.woff2", false, "outfit.woff2", "font/woff2"},
    {"/data/us_map.json", true, "us_map.json", "application/json"},
    {"/data/ca_map.json", true, "ca_map.json", "application/json"},
    {"/data/gb_map.json", true, "gb_map.json", "application/json"},
    {"/data/au_map.json", true, "au_map.json", "application/json"},
}};

inline constexpr std::string_view MOVED_ERROR =
    "Quillmoor was moved or deleted while running. Open it again.";

std::filesystem::path static_path(const core::App& app, const StaticFile& file);

// static/<name> as it is on disk now; the moved-app page when it is missing. Throws for other
// failures to read it.
std::string page_html(const core::App& app, std::string_view name);

// A page that asks the user to quit this copy and open the app again, and reloads itself once
// a copy with its interface answers.
std::string moved_page();

}  // namespace qm::api
