// A disk of a set size for cases of a full disk, on Linux: a tmpfs, which an unprivileged user
// may mount in a user and mount namespace of its own. What such a case starts shares the
// namespace, and so the disk, and sees every file as the case does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm::e2e {

// Runs the current test case again in a user and mount namespace of its own, with these changes
// to its environment, and fails this case when that run fails. True only in that run. Fails the
// case with the reason where the system allows no such namespace.
bool in_own_namespace(const std::map<std::string, std::optional<std::string>>& environment = {});

// A disk of `bytes` mounted on the folder, which it makes, until the object ends. Only in a case's
// own namespace; throws std::system_error when it cannot be mounted or resized.
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path at, std::uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Whole pages; the files may not take more.
  void resize(std::uint64_t bytes) const;
  // Leaves no byte free: the size becomes what the files take, measured again while they grow.
  void fill() const;
  // Leaves `bytes` free beyond what the files take now.
  void free_up(std::uint64_t bytes) const;

 private:
  std::filesystem::path at_;
};

}  // namespace qm::e2e
