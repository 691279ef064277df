/*
 * Unpacks small archives made in memory and checks what lands on disk: modes and links kept,
 * outward paths and links refused, damaged archives reported. The fixture writes the archive into
 * a temporary folder and names a target below it, so that a stray file would still land where the
 * tests can look for it.
 */
#include "app/oscompat/bundle.h"

#include <gmock/gmock.h>

#include "common/files.h"
#include "common/testing/zip.h"

namespace qm::oscompat {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

class Unpack : public ::testing::Test {
 protected:
  // Replaces the same archive.zip on each call, so one archive exists at a time.
  fs::path archive_of(const std::vector<qm::test::ZipMember>& members) {
    const fs::path path = folder / "archive.zip";
    files::replace(path, qm::test::zip(members));
    return path;
  }

  files::TempDir folder;
  // Two levels down on purpose: an entry "../evil" would land in update/evil, still within the
  // temporary folder. It is built from folder, which must therefore be declared before it.
  const fs::path into = folder / "update" / "new";
};

TEST_F(Unpack, KeepsModesAndLinks) {
  unpack_archive(archive_of({{"A.app/Contents/MacOS/A", "#!/bin/sh\n", 0755},
                             {"A.app/Contents/Info.plist", "<plist/>", 0644},
                             {"A.app/Contents/setuid", "x", 04755},
                             {"A.app/Contents/Current", "", 0, "MacOS"},
                             {"A.app/Contents/Up", "", 0, "../Contents/Info.plist"}}),
                 into);
  const fs::path contents = into / "A.app" / "Contents";
  EXPECT_EQ(fs::status(contents / "MacOS" / "A").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(contents / "Info.plist").permissions(), static_cast<fs::perms>(0644));
  // The set-user-id bit is to be dropped: 04755 comes out as 0755.
  EXPECT_EQ(fs::status(contents / "setuid").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::read_symlink(contents / "Current"), "MacOS");
  // Reads through the link: Current leads to MacOS, so Current/A is the file MacOS/A.
  EXPECT_EQ(files::read(contents / "Current" / "A"), "#!/bin/sh\n");
  EXPECT_EQ(files::read(contents / "Up"), "<plist/>");
}

TEST_F(Unpack, RefusesPathsAndLinksThatLeadOutside) {
  const std::vector<std::vector<qm::test::ZipMember>> cases = {
      {{"../evil", "x"}},
      {{"A.app/../../evil", "x"}},
      {{"/tmp/evil", "x"}},
      {{"A.app/link", "", 0, "/etc"}},
      {{"A.app/link", "", 0, "../../evil"}},
      // Each link stays inside as written; followed one through the other, they do not.
      {{"here", "", 0, "."}, {"away", "", 0, "here/../evil"}},
      {{"out", "", 0, ".."}, {"out/evil", "x"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A refused archive can leave what was unpacked before the refusal; clearing it keeps one
    // case's links from affecting the next.
    fs::remove_all(into);
    EXPECT_THAT([&] { unpack_archive(archive_of(cases[i]), into); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("leads outside")))
        << i;
    EXPECT_FALSE(fs::exists(folder / "update" / "evil")) << i;
    EXPECT_FALSE(fs::exists(folder / "evil")) << i;
  }

  // A link that leads out once resolved is refused only at the end; nothing is written through it
  // before that.
  fs::remove_all(into);
  // The type alone is checked, not the text: the write to away/evil can stop the unpacking before
  // the links are resolved.
  EXPECT_THROW(
      unpack_archive(
          archive_of({{"here", "", 0, "."}, {"away", "", 0, "here/.."}, {"away/evil", "x"}}), into),
      std::runtime_error);
  EXPECT_FALSE(fs::exists(folder / "update" / "evil"));
}

TEST_F(Unpack, ABrokenArchiveIsAnError) {
  // Cutting the file in half loses the central directory, which a ZIP keeps at its end.
  std::string archive = qm::test::zip({{"A.app/Contents/MacOS/A", std::string(5000, 'a')}});
  files::replace(folder / "cut.zip", archive.substr(0, archive.size() / 2));
  EXPECT_THAT([&] { unpack_archive(folder / "cut.zip", into); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("cannot unpack")));
  EXPECT_ANY_THROW(unpack_archive(folder / "missing.zip", into));
}

}  // namespace
}  // namespace qm::oscompat
