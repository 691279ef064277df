/*
 * Turns raw rows into clean leads: RowCleaner::clean runs one row through the filters in a fixed
 * order, then checks its keys against the seen collection, and fills in the remaining fields once
 * nothing can drop the row any more. The first filter that fails decides the counter, so moving a
 * check changes the statistics. process_rows drives one cleaner over a list and keeps the order of
 * the rows.
 */
#include "app/clean_leads/pipeline.h"

#include <algorithm>
#include <utility>

#include "app/clean_leads/address.h"
#include "app/clean_leads/clean_number.h"
#include "app/clean_leads/email.h"
#include "app/clean_leads/phone.h"
#include "app/clean_leads/tables.h"
#include "app/clean_leads/tidy.h"
#include "app/clean_leads/website.h"
#include "common/regex.h"

namespace qm::clean_leads {
namespace {

// Categories of map features rather than businesses.
constexpr std::array<std::string_view, 24> GEO_CATEGORIES = {
    "administrative area",
    "area",
    "borough",
    "census-designated place",
    "city",
    "country",
    "county",
    "district",
    "hamlet",
    "locality",
    "municipality",
    "neighborhood",
    "neighbourhood",
    "postal code",
    "province",
    "region",
    "route",
    "state",
    "street",
    "suburb",
    "town",
    "township",
    "village",
    "zip code",
};

// Expects lower case, as the caller passes it. The word boundaries keep "enclosed patio" from
// matching, and "closed temporarily" is let through by the second test.
bool is_closed(std::string_view status) {
  static const Regex CLOSED(R"(\bclosed\b)");
  return CLOSED.found_in(status) && !text::contains(status, "temporarily");
}

bool any_in(const std::vector<std::string>& words, std::string_view hay) {
  return std::ranges::any_of(words,
                             [&](const std::string& word) { return text::contains(hay, word); });
}

}  // namespace

// The order must follow GHL_COLUMNS by hand: all values have the same type, so a swapped pair
// would still compile.
std::array<std::string_view, GHL_COLUMNS.size()> CleanRow::ghl_values() const {
  return {company_name, phone,       email,    website, address, city,
          state,        postal_code, category, rating,  reviews};
}

std::vector<std::string> keywords(std::string_view arg) {
  std::vector<std::string> words;
  for (const std::string_view piece : text::split(arg, ",")) {
    const std::string_view word = text::trim(piece);
    if (!word.empty()) words.push_back(text::lower(word));
  }
  return words;
}

RowCleaner::RowCleaner(Options options, Seen* seen)
    : options_(std::move(options)), seen_(seen ? seen : &own_seen_) {}

std::optional<CleanRow> RowCleaner::clean(const RawRow& row) {
  ++stats_.rows;
  // A ragged record is dropped before a cell is read, since its cells may not line up with the
  // header.
  if (row.ragged()) {
    ++stats_.incomplete;
    return std::nullopt;
  }
  CleanRow out;
  out.company_name = tidy(pick(row, Field::title));
  out.category = tidy(pick(row, Field::category));

  const std::string_view phone_cell = pick(row, Field::phone);
  static const text::Set GEO = set_of(GEO_CATEGORIES);
  // Tests the raw cell, not the normalised number: a "City" with phone "n/a" passes here and,
  // where a phone is required, is counted under no_phone.
  if (phone_cell.empty() && GEO.contains(text::lower(out.category))) {
    ++stats_.not_business;
    return std::nullopt;
  }
  if (!options_.keep_closed && is_closed(text::lower(pick(row, Field::status)))) {
    ++stats_.closed;
    return std::nullopt;
  }
  if (!options_.include.empty() || !options_.exclude.empty()) {
    // One space joins title and category, so an include word may span both: "plumbing water" is
    // found in "joe's plumbing water heater repair".
    const std::string hay = text::lower(out.company_name + " " + out.category);
    if (!options_.include.empty() && !any_in(options_.include, hay)) {
      ++stats_.no_match;
      return std::nullopt;
    }
    if (any_in(options_.exclude, hay)) {
      ++stats_.excluded;
      return std::nullopt;
    }
  }
  const std::string_view website = pick(row, Field::website);
  if (options_.no_website || options_.require_website) {
    const bool real = real_website(website);
    if (options_.no_website && real) {
      ++stats_.has_website;
      return std::nullopt;
    }
    if (options_.require_website && !real) {
      ++stats_.no_website;
      return std::nullopt;
    }
  }
  out.email = first_email(pick(row, Field::emails), website);
  if (options_.require_email && out.email.empty()) {
    ++stats_.no_email;
    return std::nullopt;
  }
  Phone phone = normalize_phone(phone_cell, options_.country);
  if (options_.require_phone && phone.number.empty()) {
    ++stats_.no_phone;
    return std::nullopt;
  }

  const std::string_view place_id = pick(row, Field::place_id);
  const std::string_view cid = pick(row, Field::cid);
  std::array<std::string_view, 3> keys;
  std::size_t key_count = 0;
  // Empty keys are left out, or two rows without a place id would count as repeats of each other.
  // The last view points into phone.number, which therefore must not be moved from until the keys
  // are stored.
  for (const std::string_view key : {place_id, cid, std::string_view(phone.number)}) {
    if (!key.empty()) keys[key_count++] = key;
  }
  const std::span<const std::string_view> row_keys(keys.data(), key_count);
  // One known key is enough. A repeat returns before its other keys are stored, so a later row
  // that shares just those is still kept.
  if (std::ranges::any_of(row_keys,
                          [this](std::string_view key) { return seen_->contains(key); })) {
    ++stats_.dup;
    return std::nullopt;
  }
  seen_->update(row_keys);

  Address address = split_address(row);
  out.address = tidy(address.street);
  out.city = tidy(address.city);
  out.state = tidy(address.state);
  out.postal_code = tidy(address.postal_code);
  out.phone = std::move(phone.number);
  out.toll_free = phone.toll_free;
  out.website = clean_website(website);
  out.rating = clean_number(pick(row, Field::rating));
  out.reviews = clean_number(pick(row, Field::reviews));
  out.place_id = place_id.empty() ? cid : place_id;
  if (const auto position = row.header().input_id()) {
    out.input_id = text::trim(row.cell(*position).value_or(""));
  }
  ++stats_.kept;
  if (out.toll_free) ++stats_.toll_free;
  return out;
}

Cleaned process_rows(std::span<const RawRow> rows, const Options& options, Seen* seen) {
  RowCleaner cleaner(options, seen);
  Cleaned cleaned;
  cleaned.rows.reserve(rows.size());
  for (const RawRow& row : rows) {
    if (auto clean = cleaner.clean(row)) cleaned.rows.push_back(std::move(*clean));
  }
  cleaned.stats = cleaner.stats();
  return cleaned;
}

}  // namespace qm::clean_leads
