// The import's reader of the engine's results file, on any bytes that arrive in two appends. Every
// row it gives has the header's width, and its offset only moves forward, within the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "app/server/running/results_reader.h"
#include "common/files.h"
#include "fuzz/expect.h"

namespace {

// A job folder of this process's own, removed when it ends.
struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("results-reader-fuzz-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& folder() {
  static const Folder made;
  return made.path;
}

void check(const qm::running::ReadResult& read, std::uint64_t before, std::uint64_t size) {
  for (const auto& row : read.rows->rows()) {
    qm::fuzz::expect(!row.ragged(), "a row has the header's width");
  }
  if (read.pending) {
    const std::uint64_t offset = read.pending->offset();
    qm::fuzz::expect(offset > before && offset <= size, "the offset moves forward within the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = bytes.size() * data[0] / 255;
  const qm::running::ResultsReader reader(folder());
  std::error_code ignored;
  std::filesystem::remove(reader.state_path(), ignored);

  qm::files::replace(reader.results_path(), bytes.substr(0, cut));
  for (const std::size_t written : {cut, bytes.size()}) {
    if (written != cut) qm::files::replace(reader.results_path(), bytes);
    // Reads until the offset stands still, saving each state as the import does after its commit.
    while (true) {
      const std::uint64_t before = reader.stored_offset();
      const qm::running::ReadResult read = reader.read_new_rows(true);
      check(read, before, written);
      if (!read.pending) break;
      qm::running::save_import_state(*read.pending);
    }
  }
  return 0;
}
