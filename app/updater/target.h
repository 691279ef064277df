// Which app bundle an update replaces: the running one where it stands, or Quillmoor.app in an
// Applications folder when the running one cannot be replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::updater {

inline constexpr std::string_view NOT_A_BUNDLE = "Download the new version from the website.";
inline constexpr std::string_view NO_PLACE =
    "This Mac user can't install apps here. Download the new version from the website and drag "
    "it to Applications.";

// A path with an empty reason, or no path with the reason why there is none.
struct Target {
  std::optional<std::filesystem::path> path;
  std::string reason;

  bool operator==(const Target&) const = default;
};

// The bundle that holds `program`: three levels up from the program, made absolute with its
// links resolved. Whether that is a bundle is not tested.
std::filesystem::path bundle_of(const std::filesystem::path& program);

// Whether the path exists and this user may write to it. False when asking fails.
bool writable(const std::filesystem::path& path);

using Writable = std::function<bool(const std::filesystem::path&)>;

// The decision for the running `bundle`. May create the folder Applications in `user_home` (not
// `user_home` itself). File-system errors count as not writable and pass over a folder.
Target choose_target(const std::filesystem::path& bundle,
                     const std::filesystem::path& system_applications,
                     const std::filesystem::path& user_home,
                     const Writable& is_writable = writable);

}  // namespace qm::updater
