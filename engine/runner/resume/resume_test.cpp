#include "engine/runner/resume/resume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/files.h"

namespace qm::resume {
namespace {

TEST(Resume, SavesSortedIndentedAndPrivately) {
  files::TempDir dir;
  const fs::path path = StatePath(dir / "raw.csv");
  EXPECT_EQ(path.filename(), "raw.csv.resume.json");
  Save(path, {{"b", "a\"x", "10"}});
  EXPECT_EQ(files::read(path),
            "{\n  \"version\": 1,\n  \"completed_inputs\": [\n    \"10\",\n    \"a\\\"x\",\n"
            "    \"b\"\n  ]\n}\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(Load(path).CompletedInputs, (std::set<std::string>{"10", "a\"x", "b"}));
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path(), path) << "no temporary file stays";
  }
}

TEST(Resume, LoadsWhatOthersWriteAndRefusesWhatItCannotTrust) {
  files::TempDir dir;
  const fs::path path = dir / "state.json";
  EXPECT_TRUE(Load(path).CompletedInputs.empty());
  files::replace(path, "");
  EXPECT_TRUE(Load(path).CompletedInputs.empty());
  files::replace(path, R"({"completed_inputs":["x",""],"version":1})");
  EXPECT_EQ(Load(path).CompletedInputs, std::set<std::string>{"x"});
  files::replace(path, R"({"version": 2, "completed_inputs": []})");
  try {
    Load(path);
    FAIL();
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "unsupported resume state version: 2");
  }
  files::replace(path, R"({"version": 1, "completed_inputs": [)");
  EXPECT_THROW(Load(path), StateError);
}

}  // namespace
}  // namespace qm::resume
