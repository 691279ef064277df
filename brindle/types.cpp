/*
 * Turns the records into JSON and back. Writing builds an object member by member and mostly
 * leaves out what is empty or unset. Reading first checks that a value is an object, then takes
 * each member through a small typed helper that gives a default for null and, except for flags,
 * throws std::invalid_argument for a wrong type. Nested records use the same functions, so one
 * malformed note makes the reading of its whole page fail. Nothing is shared between calls.
 */
#include "brindle/types.h"

#include <chrono>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>

namespace qm::brindle {
namespace {

// Leaving an empty text out loses nothing on a round trip, since text() reads a missing member as
// empty.
void putText(json::Object& object, const char* key, const std::string& text) {
  if (!text.empty()) object[key] = text;
}

// Tests presence, not content: a latitude of 0.0 or a present but empty text is still written.
// Updates depend on this to carry an empty text, which putText would drop.
template <class T>
void putOptional(json::Object& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

json::Array texts(const std::vector<std::string>& values) { return json::array_of(values); }

json::Array attributes(const std::vector<Attribute>& values) {
  json::Array array;
  for (const Attribute& attribute : values) array.push_back(ToJSON(attribute));
  return array;
}

// The result refers into `value`, which must outlive it. `what` only serves the message, as in
// "brindle: a note is no object".
const json::Object& objectOf(const json::Value& value, const char* what) {
  if (!value.is_object())
    throw std::invalid_argument(fmt::format("brindle: {} is no object", what));
  return value.get_object();
}

// Nothing is converted: the number 42 under a text key throws instead of becoming "42".
std::string text(const json::Object& object, const char* key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return {};
  if (!value.is_string()) throw std::invalid_argument(fmt::format("brindle: {} is no text", key));
  return std::string(value.get_string());
}

// json::to_real decides what counts as a number; when it yields nothing, the value is refused
// here.
std::optional<double> real(const json::Object& object, const char* key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return std::nullopt;
  if (std::optional<double> number = json::to_real(value)) return number;
  throw std::invalid_argument(fmt::format("brindle: {} is no number", key));
}

// A whole number may be held as signed or unsigned, so both kinds are accepted. One held as a
// double is refused, even 4.0.
std::optional<int> integer(const json::Object& object, const char* key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return std::nullopt;
  if (value.is_int64()) return static_cast<int>(value.get_int64());
  if (value.is_uint64()) return static_cast<int>(value.get_uint64());
  throw std::invalid_argument(fmt::format("brindle: {} is no whole number", key));
}

// The lenient reader: a missing member, null, the number 1 or the text "true" all give false, and
// none of them throws.
bool flag(const json::Object& object, const char* key) {
  const json::Value& value = json::member(object, key);
  return value.is_bool() && value.get_bool();
}

// A missing or null list counts as an empty one. Elements reach `take` in order, null elements
// included, and an exception from `take` ends the walk.
template <class F>
void eachOf(const json::Object& object, const char* key, F&& take) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return;
  if (!value.is_array()) throw std::invalid_argument(fmt::format("brindle: {} is no list", key));
  for (const json::Value& element : value.get_array()) take(element);
}

}  // namespace

// An unset time becomes an explicit null, so its key stays in the object. Fractions are cut off:
// 1.9 seconds after 1970 is written as 1.
json::Value ToJSON(const UnixTime& time) {
  if (!time.Time) return nullptr;
  return std::chrono::duration_cast<std::chrono::seconds>(time.Time->time_since_epoch()).count();
}

// The seconds that the clock can hold either side of 1970.
constexpr std::int64_t MAX_SECONDS =
    std::chrono::duration_cast<std::chrono::seconds>(WallTime::duration::max()).count();

UnixTime UnixTimeFromJSON(const json::Value& value) {
  if (value.is_null()) return {};
  // Stays empty for a text, a double or an unsigned value above INT64_MAX, so that the single
  // check below refuses these together with times out of range.
  std::optional<std::int64_t> seconds;
  if (value.is_int64()) {
    seconds = value.get_int64();
  } else if (value.is_uint64() && value.get_uint64() <= INT64_MAX) {
    seconds = static_cast<std::int64_t>(value.get_uint64());
  }
  // Further out, the clock's count of its finer ticks would overflow.
  if (!seconds || *seconds > MAX_SECONDS || *seconds < -MAX_SECONDS) {
    throw std::invalid_argument("brindle: a time must be a whole number of seconds, not " +
                                json::write(value, json::COMPACT));
  }
  // The range check has to come first, as this conversion multiplies. With a 64-bit count of
  // nanoseconds MAX_SECONDS is 9223372036, so 9223372036 still converts and 9223372037 has been
  // refused.
  return {WallTime(std::chrono::seconds(*seconds))};
}

// The separate case avoids a trailing dot: "and", "eq", "city" and "Oslo" give "and.eq.city.Oslo",
// and with an empty value "and.eq.city".
std::string Filter::String() const {
  if (Value.empty()) return fmt::format("{}.{}.{}", Logic, Operator, Field);
  return fmt::format("{}.{}.{}.{}", Logic, Operator, Field, Value);
}

// All three members are written, even when empty. The value is JSON already and goes out in
// whatever kind it has.
json::Value ToJSON(const Attribute& attribute) {
  return json::Object{
      {"name", attribute.Name}, {"type", attribute.Type}, {"value", attribute.Value}};
}

// The id, name, source and both times are written in every case, the times as null when unset.
// Everything between them appears only when it has content.
json::Value ToJSON(const Lead& lead) {
  json::Object object;
  object["id"] = lead.ID;
  object["name"] = lead.Name;
  object["source"] = lead.Source;
  putText(object, "description", lead.Description);
  putText(object, "address", lead.Address);
  putText(object, "city", lead.City);
  putText(object, "state", lead.State);
  putText(object, "country", lead.Country);
  putText(object, "postal_code", lead.PostalCode);
  putOptional(object, "latitude", lead.Latitude);
  putOptional(object, "longitude", lead.Longitude);
  putText(object, "phone", lead.Phone);
  putText(object, "email", lead.Email);
  putText(object, "website", lead.Website);
  putOptional(object, "rating", lead.Rating);
  putOptional(object, "review_count", lead.ReviewCount);
  putText(object, "category", lead.Category);
  // An empty list is left out; LeadFromJSON reads the missing key as an empty list again.
  if (!lead.Tags.empty()) object["tags"] = texts(lead.Tags);
  putText(object, "source_id", lead.SourceID);
  putText(object, "logo_url", lead.LogoURL);
  if (!lead.Attributes.empty()) object["attributes"] = attributes(lead.Attributes);
  if (!lead.Notes.empty()) {
    json::Array notes;
    for (const Note& note : lead.Notes) {
      // Notes are built in place and complete, so an empty content or an unset time still has its
      // key.
      notes.push_back(json::Object{{"id", note.ID},
                                   {"lead_id", note.LeadID},
                                   {"content", note.Content},
                                   {"created_at", ToJSON(note.CreatedAt)},
                                   {"updated_at", ToJSON(note.UpdatedAt)}});
    }
    object["notes"] = std::move(notes);
  }
  object["created_at"] = ToJSON(lead.CreatedAt);
  object["updated_at"] = ToJSON(lead.UpdatedAt);
  return object;
}

// Absent fields must stay out of the object, since a key that is present means a change. An input
// with nothing set gives an empty object.
json::Value ToJSON(const UpdateLeadInput& input) {
  json::Object object;
  putOptional(object, "name", input.Name);
  putOptional(object, "source", input.Source);
  putOptional(object, "description", input.Description);
  putOptional(object, "address", input.Address);
  putOptional(object, "city", input.City);
  putOptional(object, "state", input.State);
  putOptional(object, "country", input.Country);
  putOptional(object, "postal_code", input.PostalCode);
  putOptional(object, "latitude", input.Latitude);
  putOptional(object, "longitude", input.Longitude);
  putOptional(object, "phone", input.Phone);
  putOptional(object, "email", input.Email);
  putOptional(object, "website", input.Website);
  putOptional(object, "rating", input.Rating);
  putOptional(object, "review_count", input.ReviewCount);
  putOptional(object, "category", input.Category);
  // Presence decides here, unlike for a Lead: an empty but present list is sent as [], which
  // differs from not mentioning the tags at all.
  if (input.Tags) object["tags"] = texts(*input.Tags);
  putOptional(object, "source_id", input.SourceID);
  putOptional(object, "logo_url", input.LogoURL);
  if (input.Attributes) object["attributes"] = attributes(*input.Attributes);
  return object;
}

Note NoteFromJSON(const json::Value& value) {
  const json::Object& object = objectOf(value, "a note");
  // The values follow the order in which Note declares its fields. The first three are all
  // strings, so a swap there would compile and silently mix them up.
  return {text(object, "id"), text(object, "lead_id"), text(object, "content"),
          UnixTimeFromJSON(json::member(object, "created_at")),
          UnixTimeFromJSON(json::member(object, "updated_at"))};
}

// Members with other keys are ignored. An exception at any member discards the lead, so a caller
// never gets a half-filled one.
Lead LeadFromJSON(const json::Value& value) {
  const json::Object& object = objectOf(value, "a lead");
  Lead lead;
  lead.ID = text(object, "id");
  lead.Name = text(object, "name");
  lead.Source = text(object, "source");
  lead.Description = text(object, "description");
  lead.Address = text(object, "address");
  lead.City = text(object, "city");
  lead.State = text(object, "state");
  lead.Country = text(object, "country");
  lead.PostalCode = text(object, "postal_code");
  lead.Latitude = real(object, "latitude");
  lead.Longitude = real(object, "longitude");
  lead.Phone = text(object, "phone");
  lead.Email = text(object, "email");
  lead.Website = text(object, "website");
  lead.Rating = real(object, "rating");
  lead.ReviewCount = integer(object, "review_count");
  lead.Category = text(object, "category");
  eachOf(object, "tags", [&](const json::Value& tag) {
    // Null is harmless in place of the list but not inside it: a null tag throws.
    if (!tag.is_string()) throw std::invalid_argument("brindle: a tag is no text");
    lead.Tags.emplace_back(tag.get_string());
  });
  lead.SourceID = text(object, "source_id");
  lead.LogoURL = text(object, "logo_url");
  eachOf(object, "attributes", [&](const json::Value& element) {
    const json::Object& attribute = objectOf(element, "an attribute");
    // The value is taken unchecked against the type, and a missing one becomes null. Name and type
    // must be texts, or empty when absent.
    lead.Attributes.push_back(
        {text(attribute, "name"), text(attribute, "type"), json::member(attribute, "value")});
  });
  eachOf(object, "notes",
         [&](const json::Value& note) { lead.Notes.push_back(NoteFromJSON(note)); });
  lead.CreatedAt = UnixTimeFromJSON(json::member(object, "created_at"));
  lead.UpdatedAt = UnixTimeFromJSON(json::member(object, "updated_at"));
  return lead;
}

// A page is read whole or not at all: a single malformed lead throws, and the leads read before it
// are lost.
ListResult ListResultFromJSON(const json::Value& value) {
  const json::Object& object = objectOf(value, "a page of leads");
  ListResult result;
  eachOf(object, "leads",
         [&](const json::Value& lead) { result.Leads.push_back(LeadFromJSON(lead)); });
  // The count is the one in the answer, not the number of leads read, and is 0 when the answer has
  // none.
  result.Count = integer(object, "count").value_or(0);
  result.HasMore = flag(object, "has_more");
  result.NextCursor = text(object, "next_cursor");
  return result;
}

// The three totals are taken as reported and not compared with the lengths of the two lists.
BulkCreateResult BulkCreateResultFromJSON(const json::Value& value) {
  const json::Object& object = objectOf(value, "a bulk result");
  BulkCreateResult result;
  result.Total = integer(object, "total").value_or(0);
  result.Success = integer(object, "success").value_or(0);
  result.Failed = integer(object, "failed").value_or(0);
  eachOf(object, "created", [&](const json::Value& element) {
    const json::Object& created = objectOf(element, "a created lead");
    // A missing index reads as 0, and a missing id as an empty text.
    result.Created.push_back({integer(created, "index").value_or(0), text(created, "id"),
                              UnixTimeFromJSON(json::member(created, "created_at"))});
  });
  eachOf(object, "errors", [&](const json::Value& element) {
    const json::Object& error = objectOf(element, "a refused lead");
    result.Errors.push_back({integer(error, "index").value_or(0), text(error, "message")});
  });
  return result;
}

}  // namespace qm::brindle
