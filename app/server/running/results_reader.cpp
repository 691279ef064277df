/*
 * Moves a job's import forward through raw.csv by byte offset. A read loads the stored state,
 * takes a chunk from its offset, cuts it after the last complete record and parses it into rows
 * that point into the batch's own storage. The state then advances past the cut and is either
 * saved at once or handed back for the caller to save.
 */
#include "app/server/running/results_reader.h"

#include <algorithm>

#include "common/csv.h"
#include "common/files.h"
#include "common/utf8.h"

namespace qm::running {
namespace {

// With a null header, the first record read is taken as the header and not as a row.
json::Object fresh_state() { return json::Object{{"offset", 0}, {"header", nullptr}}; }

std::string without_nuls(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::ranges::copy_if(bytes, std::back_inserter(out), [](char c) { return c != '\0'; });
  return out;
}

}  // namespace

std::uint64_t ImportState::offset() const {
  const json::Value& offset = json::member(value, "offset");
  // A negative stored number counts as 0, and so does a value that is not an integer.
  if (offset.is_int64())
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, offset.as_int64()));
  if (offset.is_uint64()) return offset.as_uint64();
  return 0;
}

std::optional<std::vector<std::string>> ImportState::header() const {
  const json::Value& header = json::member(value, "header");
  if (!header.is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const json::Value& name : header.as_array()) names.push_back(json::to_text(name));
  return names;
}

ResultsReader::ResultsReader(std::filesystem::path job_folder) : folder_(std::move(job_folder)) {}

ImportState ResultsReader::load_state() const {
  json::Value stored = json::load(state_path());
  if (!stored.is_object()) return {state_path(), fresh_state()};
  return {state_path(), std::move(stored.as_object())};
}

std::uint64_t ResultsReader::stored_offset() const { return load_state().offset(); }

void save_import_state(const ImportState& state) {
  files::replace(state.path, json::write(state.value, json::SPACED));
}

ReadResult ResultsReader::read_new_rows(bool defer) const {
  ReadResult result{std::make_unique<NewRows>(), std::nullopt};
  ImportState state = load_state();
  const std::optional<std::uint64_t> size = files::size(results_path());
  if (!size) return result;
  // Drops the header along with the offset, so the first record of the shorter file is read as its
  // header.
  if (*size < state.offset()) state.value = fresh_state();

  const std::uint64_t offset = state.offset();
  const std::string chunk = files::read(results_path(), offset, MAX_CHUNK);
  if (chunk.empty()) return result;

  const std::size_t end = csv::complete_end(chunk);
  if (end == 0) {
    if (chunk.size() > MAX_RECORD) {
      // A record that never ends would hold the import up for good.
      const std::size_t line_feed = chunk.find('\n');
      // Continues after the first line feed, or after the whole chunk if it has none. From offset
      // 1000 with a line feed at index 49, the next read starts at 1050.
      state.value["offset"] =
          offset + (line_feed == std::string::npos ? chunk.size() : line_feed + 1);
      save_import_state(state);
    }
    return result;
  }

  NewRows& batch = *result.rows;
  // The text must live in the batch, because the cells are views into it and outlast this call.
  batch.text_ = utf8::replace_invalid(without_nuls(std::string_view(chunk).substr(0, end)));
  std::string_view text = batch.text_;
  if (offset == 0) text = utf8::without_bom(text);

  std::optional<std::vector<std::string>> header = state.header();
  std::vector<std::size_t> ends;  // where each kept record's cells end in `cells`
  std::vector<std::string_view> cells;
  csv::Reader reader(text, csv::Dialect{.lone_cr_ends_record = false});
  csv::Record record;
  // Tells a field that lies in the batch's text from one held elsewhere. The latter is copied into
  // the deque, whose elements stay in place as it grows, so earlier views remain valid.
  const auto in_text = [&](std::string_view field) {
    return field.data() >= text.data() && field.data() + field.size() <= text.data() + text.size();
  };
  while (true) {
    try {
      if (!reader.next(record)) break;
    } catch (const csv::MalformedRecord&) {
      continue;  // that record alone is lost; the reader goes on with the next
    }
    if (!header) {
      header.emplace(record.begin(), record.end());
      continue;
    }
    // Rows pair cells with header names by position, so a record of another length is dropped.
    if (record.size() != header->size()) continue;
    for (const std::string_view field : record) {
      cells.push_back(in_text(field) ? field
                                     : std::string_view(batch.unescaped_.emplace_back(field)));
    }
    ends.push_back(cells.size());
  }

  if (header) {
    json::Array names = json::array_of(*header);
    state.value["header"] = std::move(names);
    batch.header_.emplace(std::move(*header));
    // Moved into the batch before the spans are taken, since the rows must refer to the batch's
    // vector and not to the local one.
    batch.cells_ = std::move(cells);
    std::size_t start = 0;
    batch.rows_.reserve(ends.size());
    // Ends of 3 and 6 give one row of cells 0 to 2 and one of cells 3 to 5.
    for (const std::size_t stop : ends) {
      batch.rows_.emplace_back(*batch.header_,
                               std::span(batch.cells_).subspan(start, stop - start));
      start = stop;
    }
  }
  // Advances by raw bytes, not by the length of the cleaned text, which changes when NULs are
  // dropped or invalid bytes replaced.
  state.value["offset"] = offset + end;
  if (defer) {
    // Saving only after the caller's commit means that a failed commit leaves the old offset, and
    // the same rows are read again.
    result.pending = std::move(state);
  } else {
    save_import_state(state);
  }
  return result;
}

}  // namespace qm::running
