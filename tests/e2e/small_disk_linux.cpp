/*
 * Gives a test case a tmpfs of a set size without real root rights. in_own_namespace first tries
 * unshare with a harmless command, then starts this test program again under it, filtered to the
 * running case; a marker in the environment tells that child it is already inside. There SmallDisk
 * mounts the tmpfs, and later sizes are set by remounting it. A failed mount leaves its reason in
 * errno, which fail turns into a std::system_error.
 */
#include <cerrno>
#include <system_error>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "common/env.h"
#include "common/process.h"
#include "common/text.h"
#include "tests/e2e/small_disk.h"

namespace qm::e2e {
namespace {

constexpr const char* INSIDE = "QM_TEST_OWN_NAMESPACE";
// --map-root-user makes the caller root inside the namespace, which mounting needs.
const std::vector<std::string> UNSHARE = {"unshare", "--user", "--map-root-user", "--mount"};

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool mount_tmpfs(const std::filesystem::path& at, unsigned long flags, std::uint64_t bytes) {
  return ::mount("tmpfs", at.c_str(), "tmpfs", flags, fmt::format("size={}", bytes).c_str()) == 0;
}

// Bytes in the blocks taken: 256 blocks with 56 free, of 4096 bytes each, give 819200.
std::uint64_t used(const std::filesystem::path& at) {
  struct statvfs disk {};
  if (::statvfs(at.c_str(), &disk) != 0) fail("statvfs " + at.string());
  return (disk.f_blocks - disk.f_bfree) * disk.f_frsize;
}

}  // namespace

bool in_own_namespace(const std::map<std::string, std::optional<std::string>>& environment) {
  if (env::get(INSIDE)) return true;
  std::vector<std::string> probe = UNSHARE;
  probe.emplace_back("true");
  const process::Outcome allowed = process::run({.argv = probe}, 30s);
  if (!allowed.status.ok()) {
    ADD_FAILURE() << "this case mounts a small disk in a user and mount namespace of its own "
                     "(unshare, from util-linux), which this machine does not allow: "
                  << allowed.errors;
    return false;
  }
  const ::testing::TestInfo& current = *::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> again = UNSHARE;
  again.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  again.push_back(fmt::format("--gtest_filter={}.{}", current.test_suite_name(), current.name()));
  process::Command command{.argv = again, .environment = environment};
  // Set after the caller's changes, so that they cannot override it; without it the child would
  // start a child of its own, and so on.
  command.environment[INSIDE] = "1";
  // A filter that matches no case also exits with success, so the output must show one passed
  // test.
  const process::Outcome ran = process::run(command, 840s);
  EXPECT_TRUE(ran.status.ok() && text::contains(ran.output, "[  PASSED  ] 1 test."))
      << ran.output << ran.errors;
  return false;
}

SmallDisk::SmallDisk(std::filesystem::path at, std::uint64_t bytes) : at_(std::move(at)) {
  std::filesystem::create_directories(at_);
  if (!mount_tmpfs(at_, 0, bytes)) fail("mount a tmpfs on " + at_.string());
}

// MNT_DETACH takes the mount away even while a file on it is still open.
SmallDisk::~SmallDisk() { ::umount2(at_.c_str(), MNT_DETACH); }

void SmallDisk::resize(std::uint64_t bytes) const {
  if (!mount_tmpfs(at_, MS_REMOUNT, bytes)) fail("resize the tmpfs on " + at_.string());
}

void SmallDisk::fill() const { free_up(0); }

void SmallDisk::free_up(std::uint64_t bytes) const {
  // A size below what the files take is refused; they may have grown since they were measured.
  while (!mount_tmpfs(at_, MS_REMOUNT, used(at_) + bytes)) {
    if (errno != EINVAL) fail("resize the tmpfs on " + at_.string());
  }
}

}  // namespace qm::e2e
