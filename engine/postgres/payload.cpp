/*
 * Stores a Maps job as a typed CBOR record and rebuilds it. Encoding copies the job's non-empty
 * fields into a JSON object and walks that tree depth first into bytes. Decoding feeds the bytes
 * to libcbor's streaming decoder, whose callbacks grow a JSON tree in a Builder, and then picks
 * the fields out by key. Writer and reader meet in the key strings alone, so a field added or
 * renamed on one side needs the same change on the other. The readers take an absent or null field
 * for its zero value, which is what allows the writers to leave empty ones out.
 */
#include "engine/postgres/payload.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/core/demangle.hpp>
#include <cbor.h>
#include <fmt/core.h>

#include "engine/listing/emailjob.h"
#include "engine/listing/entry.h"
#include "engine/listing/gmapjob.h"
#include "engine/listing/placejob.h"

namespace qm::postgres {
namespace {

// CBOR writing

void encodeValue(const json::Value& value, std::string& out);

// Appends one CBOR item head made by a libcbor encoder. A head is one initial byte plus at most
// eight bytes of argument, so 16 bytes suffice and the encoder's "no room" result of 0 does not
// arise.
template <class F>
void head(std::string& out, F&& encode) {
  unsigned char buffer[16];
  const std::size_t size = encode(buffer, sizeof buffer);
  out.append(reinterpret_cast<const char*>(buffer), size);
}

// The length in the head counts bytes, not characters, and the text follows it unchanged.
void encodeText(std::string_view text, std::string& out) {
  head(out, [&](unsigned char* b, std::size_t n) {
    return cbor_encode_string_start(text.size(), b, n);
  });
  out.append(text);
}

// Writes the value and, by recursion, what it contains. Lengths are definite throughout, the one
// form that FromCBOR takes. Non-empty containers nested deeper than MAX_DEPTH are written here but
// refused when read back.
void encodeValue(const json::Value& value, std::string& out) {
  switch (value.kind()) {
    case boost::json::kind::null:
      head(out, [](unsigned char* b, std::size_t n) { return cbor_encode_null(b, n); });
      break;
    case boost::json::kind::bool_:
      head(out, [&](unsigned char* b, std::size_t n) {
        return cbor_encode_bool(value.get_bool(), b, n);
      });
      break;
    case boost::json::kind::int64: {
      const std::int64_t number = value.get_int64();
      head(out, [&](unsigned char* b, std::size_t n) {
        // CBOR stores a negative n as -1 - n, so -5 goes out as 4. Adding 1 before negating keeps
        // INT64_MIN in range: it becomes INT64_MAX, whereas a plain negation would overflow.
        return number >= 0 ? cbor_encode_uint(static_cast<std::uint64_t>(number), b, n)
                           : cbor_encode_negint(static_cast<std::uint64_t>(-(number + 1)), b, n);
      });
      break;
    }
    case boost::json::kind::uint64:
      head(out, [&](unsigned char* b, std::size_t n) {
        return cbor_encode_uint(value.get_uint64(), b, n);
      });
      break;
    case boost::json::kind::double_:
      head(out, [&](unsigned char* b, std::size_t n) {
        // A double keeps its eight-byte form even when it is whole, so 3.0 comes back as a double
        // and not as an integer.
        return cbor_encode_double(value.get_double(), b, n);
      });
      break;
    case boost::json::kind::string:
      encodeText(value.get_string(), out);
      break;
    case boost::json::kind::array:
      head(out, [&](unsigned char* b, std::size_t n) {
        return cbor_encode_array_start(value.get_array().size(), b, n);
      });
      for (const json::Value& element : value.get_array()) encodeValue(element, out);
      break;
    case boost::json::kind::object:
      // A map's head counts pairs, not items; Builder::open doubles that number when it reads the
      // map back.
      head(out, [&](unsigned char* b, std::size_t n) {
        return cbor_encode_map_start(value.get_object().size(), b, n);
      });
      for (const auto& member : value.get_object()) {
        encodeText(member.key(), out);
        encodeValue(member.value(), out);
      }
      break;
  }
}

// CBOR reading, one item head at a time, so that a declared length costs nothing until its
// items are there.

constexpr std::size_t MAX_DEPTH = 64;

// Puts the decoder's flat sequence of callbacks back into a tree. The stack holds the containers
// that still miss items, outermost first, and a container moves into its parent once it is full.
// Bad input is noted in error and not thrown, because the callers are C frames of libcbor;
// FromCBOR throws after the step has returned.
struct Builder {
  struct Frame {
    json::Value value;
    std::uint64_t remaining;  // items still to come; a map counts keys and values
    // Set between a map's key and the value that belongs to it; it stays empty in an array's
    // frame.
    std::optional<std::string> key;
  };

  // Must be set before decoding starts: open() measures declared lengths against it, and at 0 it
  // refuses any container that is not empty.
  std::size_t inputSize = 0;
  std::vector<Frame> stack;
  // Filled when the outermost value is complete, so it stays empty while containers are open.
  std::optional<json::Value> root;
  std::string error;

  // Keeps the first reason; later ones are dropped.
  void fail(std::string why) {
    if (error.empty()) error = std::move(why);
  }

  // Takes a finished value to its place. For {"a":[1]} the map opens with 2 items to come, "a"
  // becomes the pending key (1 left), and the array opens with 1 to come. The 1 fills the array,
  // which is popped and put under "a"; that fills the map, which is popped and becomes the root.
  void put(json::Value value) {
    if (!error.empty()) return;
    if (stack.empty()) {
      // The outermost value is already complete, so bytes after it are an error and do not replace
      // it.
      if (root) return fail("more than one value");
      root = std::move(value);
      return;
    }
    Frame& frame = stack.back();
    if (frame.value.is_object()) {
      if (!frame.key) {
        if (!value.is_string()) return fail("a map key that is no text");
        frame.key = std::string(value.get_string());
      } else {
        // A repeated key overwrites the earlier value, yet both pairs count towards the declared
        // length.
        frame.value.get_object()[*frame.key] = std::move(value);
        frame.key.reset();
      }
    } else {
      frame.value.get_array().push_back(std::move(value));
    }
    // The value is moved out before pop_back, which ends the life of frame. Filling one container
    // can fill its parent too, so the call repeats up the stack, at most MAX_DEPTH levels.
    if (--frame.remaining == 0) {
      json::Value done = std::move(frame.value);
      stack.pop_back();
      put(std::move(done));
    }
  }

  // Starts a container that put() will fill. The count comes from the input and is checked before
  // anything is stored; nothing is reserved for it.
  void open(bool map, std::size_t count) {
    if (!error.empty()) return;
    // Every item takes a byte at least.
    if (count > inputSize) return fail("a length beyond the input");
    // An empty container gets no frame: no item would follow to bring remaining down to 0, so it
    // would stay open for good.
    if (count == 0) return put(map ? json::Value(json::Object()) : json::Value(json::Array()));
    // 64 containers may be open at once and the next non-empty one is refused, which also bounds
    // the recursion in put().
    if (stack.size() >= MAX_DEPTH) return fail("nested too deep");
    // A map of 3 pairs waits for 6 items. The doubling cannot overflow, as count is no larger than
    // the input's size in memory.
    stack.push_back({map ? json::Value(json::Object()) : json::Value(json::Array()),
                     map ? 2 * std::uint64_t{count} : count, std::nullopt});
  }

  static Builder& of(void* context) { return *static_cast<Builder*>(context); }
};

// Values up to INT64_MAX become int64, the kind that integer() accepts; larger ones keep the
// uint64 kind.
void putUnsigned(void* context, std::uint64_t value) {
  Builder::of(context).put(value <= INT64_MAX ? json::Value(static_cast<std::int64_t>(value))
                                              : json::Value(value));
}
// The wire value v stands for -1 - v: 4 gives -5, and INT64_MAX gives INT64_MIN. Anything larger
// has no int64 and is refused.
void putNegative(void* context, std::uint64_t value) {
  if (value > INT64_MAX) return Builder::of(context).fail("a number out of range");
  Builder::of(context).put(-1 - static_cast<std::int64_t>(value));
}

// Builds the handler table that FromCBOR passes along with its Builder as the context. It starts
// from libcbor's empty callbacks, which do nothing, and the integer widths are funnelled into
// putUnsigned and putNegative, so the tree does not show how wide a number was on the wire.
cbor_callbacks callbacks() {
  cbor_callbacks c = cbor_empty_callbacks;
  c.uint8 = [](void* x, std::uint8_t v) { putUnsigned(x, v); };
  c.uint16 = [](void* x, std::uint16_t v) { putUnsigned(x, v); };
  c.uint32 = [](void* x, std::uint32_t v) { putUnsigned(x, v); };
  c.uint64 = [](void* x, std::uint64_t v) { putUnsigned(x, v); };
  c.negint8 = [](void* x, std::uint8_t v) { putNegative(x, v); };
  c.negint16 = [](void* x, std::uint16_t v) { putNegative(x, v); };
  c.negint32 = [](void* x, std::uint32_t v) { putNegative(x, v); };
  c.negint64 = [](void* x, std::uint64_t v) { putNegative(x, v); };
  // data points into the input buffer; the JSON string made here holds its own copy, so the tree
  // does not depend on the input's lifetime.
  c.string = [](void* x, cbor_data data, std::size_t size) {
    Builder::of(x).put(json::Value(std::string_view(reinterpret_cast<const char*>(data), size)));
  };
  // Byte strings are read as text, also where they serve as map keys.
  c.byte_string = c.string;
  c.array_start = [](void* x, std::size_t count) { Builder::of(x).open(false, count); };
  c.map_start = [](void* x, std::size_t count) { Builder::of(x).open(true, count); };
  // Half and single precision widen to double without loss.
  c.float2 = [](void* x, float v) { Builder::of(x).put(static_cast<double>(v)); };
  c.float4 = c.float2;
  c.float8 = [](void* x, double v) { Builder::of(x).put(v); };
  c.null = [](void* x) { Builder::of(x).put(nullptr); };
  // undefined becomes null, and so reads as an absent field in the record.
  c.undefined = c.null;
  c.boolean = [](void* x, bool v) { Builder::of(x).put(v); };
  // Items of indefinite length carry no count, and a frame cannot tell when it is full without
  // one.
  c.string_start = [](void* x) { Builder::of(x).fail("an indefinite length"); };
  c.byte_string_start = c.string_start;
  c.indef_array_start = c.string_start;
  c.indef_map_start = c.string_start;
  c.indef_break = c.string_start;
  // Refused outright, since dropping the tag and keeping the item under it would change what the
  // value means.
  c.tag = [](void* x, std::uint64_t) { Builder::of(x).fail("a tag"); };
  return c;
}

// Job records

const json::Object& objectOf(const json::Value& value) {
  if (!value.is_object()) throw std::invalid_argument("not a map");
  return value.get_object();
}

// An absent or null field gives an empty string, but a value of another kind throws, so a
// malformed record is not mistaken for an empty field. The other readers below keep the same rule.
std::string text(const json::Object& object, std::string_view key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return {};
  if (!value.is_string()) throw std::invalid_argument(fmt::format("{} is no text", key));
  return std::string(value.get_string());
}

// Doubles are refused even when whole, so 3.0 throws where 3 is accepted; so are unsigned values
// above INT64_MAX.
std::int64_t integer(const json::Object& object, std::string_view key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return 0;
  if (value.is_int64()) return value.get_int64();
  throw std::invalid_argument(fmt::format("{} is no whole number", key));
}

// The range is checked before the cast, so 2147483648 throws instead of turning into another
// number.
int smallInteger(const json::Object& object, std::string_view key) {
  const std::int64_t value = integer(object, key);
  if (value < INT32_MIN || value > INT32_MAX) {
    throw std::invalid_argument(fmt::format("{} is out of range", key));
  }
  return static_cast<int>(value);
}

double real(const json::Object& object, std::string_view key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return 0;
  if (std::optional<double> number = json::to_real(value)) return *number;
  throw std::invalid_argument(fmt::format("{} is no number", key));
}

bool flag(const json::Object& object, std::string_view key) {
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return false;
  if (!value.is_bool()) throw std::invalid_argument(fmt::format("{} is no flag", key));
  return value.get_bool();
}

// The reference points into object, or to the shared empty array when the field is absent, so
// object must outlive its use.
const json::Array& list(const json::Object& object, std::string_view key) {
  static const json::Array NONE;
  const json::Value& value = json::member(object, key);
  if (value.is_null()) return NONE;
  if (!value.is_array()) throw std::invalid_argument(fmt::format("{} is no list", key));
  return value.get_array();
}

std::vector<std::string> texts(const json::Object& object, std::string_view key) {
  std::vector<std::string> values;
  for (const json::Value& element : list(object, key)) {
    if (!element.is_string()) throw std::invalid_argument(fmt::format("{} holds no text", key));
    values.emplace_back(element.get_string());
  }
  return values;
}

// Reads lists such as [["hl","de"]]. An element that is not an array of exactly two strings
// throws. The order of the pairs is kept, and so are repeated names.
std::vector<std::pair<std::string, std::string>> pairs(const json::Object& object,
                                                       std::string_view key) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const json::Value& element : list(object, key)) {
    const json::Array* pair = element.if_array();
    if (!pair || pair->size() != 2 || !(*pair)[0].is_string() || !(*pair)[1].is_string()) {
      throw std::invalid_argument(fmt::format("{} holds no pair", key));
    }
    values.emplace_back((*pair)[0].get_string(), (*pair)[1].get_string());
  }
  return values;
}

// Only what is not empty goes into the record.
void setText(json::Object& object, const char* key, const std::string& value) {
  if (!value.empty()) object[key] = value;
}
// A zero is left out and read back as zero by integer().
void setNumber(json::Object& object, const char* key, std::int64_t value) {
  if (value != 0) object[key] = value;
}
void setFlag(json::Object& object, const char* key, bool value) {
  if (value) object[key] = true;
}

// Writes the fields common to the three job kinds; readBase is its counterpart.
json::Object baseRecord(const trawl::Job& job) {
  json::Object record;
  setText(record, "ID", job.ID);
  setText(record, "ParentID", job.ParentID);
  setText(record, "Method", job.Method);
  setText(record, "Body", job.Body);
  setText(record, "URL", job.URL);
  // Headers go out as an array of [name, value] pairs, not as a map, in which a repeated name
  // would overwrite the one before it.
  if (!job.Headers.empty()) {
    json::Array headers;
    for (const http::Header& header : job.Headers)
      headers.push_back(json::Array{header.name, header.value});
    record["Headers"] = std::move(headers);
  }
  if (!job.URLParams.empty()) {
    json::Array params;
    for (const auto& [name, value] : job.URLParams) params.push_back(json::Array{name, value});
    record["URLParams"] = std::move(params);
  }
  // A bare tick count without its unit. readBase builds a Duration from the same number, so a
  // change of Duration's tick would alter what stored rows mean.
  setNumber(record, "Timeout", job.Timeout.count());
  setNumber(record, "Priority", job.Priority);
  setNumber(record, "MaxRetries", job.MaxRetries);
  // The enumerator's number is what gets stored, so renumbering RetryPolicy would change the
  // meaning of rows already queued.
  setNumber(record, "RetryPolicy", static_cast<int>(job.RetryPolicy));
  setNumber(record, "MaxRetryDelay", job.MaxRetryDelay.count());
  setFlag(record, "TakeScreenshot", job.TakeScreenshot);
  return record;
}

// Absent fields read as zero values, as they were when they were left out.
void readBase(const json::Object& record, trawl::Job& job) {
  // Every field below is assigned even when the record lacks it, so a default set by the job's
  // constructor does not survive. MaxRetries 0, for example, is left out by setNumber and must
  // come back as 0.
  job.ID = text(record, "ID");
  job.ParentID = text(record, "ParentID");
  job.Method = text(record, "Method");
  job.Body = text(record, "Body");
  job.URL = text(record, "URL");
  // Headers are appended one at a time, unlike URLParams, which is replaced as a whole, so the
  // list has to start empty.
  job.Headers.clear();
  for (auto& [name, value] : pairs(record, "Headers")) job.Headers.push_back({name, value});
  job.URLParams = pairs(record, "URLParams");
  job.Timeout = Duration(integer(record, "Timeout"));
  job.Priority = smallInteger(record, "Priority");
  job.MaxRetries = smallInteger(record, "MaxRetries");
  job.RetryPolicy = static_cast<trawl::RetryPolicy>(smallInteger(record, "RetryPolicy"));
  job.MaxRetryDelay = Duration(integer(record, "MaxRetryDelay"));
  job.TakeScreenshot = flag(record, "TakeScreenshot");
}

// Throws when value is not a map, null included; callers with an optional link test for null
// first.
listing::LinkSource linkSourceOf(const json::Value& value) {
  const json::Object& object = objectOf(value);
  return {text(object, "link"), text(object, "source")};
}

// Rebuilds a place from the JSON that Entry::MarshalJSON wrote into an email job's record. Keys
// are matched by their JSON spelling, which can differ from the member's name: ID comes from
// "input_id" and Longtitude from "longitude". A field that is not read here is lost on the way
// through the queue.
std::shared_ptr<listing::Entry> entryFromJSON(const json::Value& value) {
  const json::Object& e = objectOf(value);
  auto entry = std::make_shared<listing::Entry>();
  entry->Longtitude = real(e, "longitude");
  entry->ID = text(e, "input_id");
  entry->Link = text(e, "link");
  entry->Title = text(e, "title");
  entry->Cid = text(e, "cid");
  entry->Categories = texts(e, "categories");
  entry->Category = text(e, "category");
  entry->Address = text(e, "address");
  // For these optional maps if_object gives null for an absent field and for one of another kind,
  // and both leave the member as it was constructed.
  if (const json::Object* hours = json::member(e, "open_hours").if_object()) {
    for (const auto& day : *hours) entry->OpenHours[day.key()] = texts(*hours, day.key());
  }
  if (const json::Object* popular = json::member(e, "popular_times").if_object()) {
    for (const auto& day : *popular) {
      // The day's entry is created before its hours are read, so a day without hours is kept as an
      // empty map.
      std::map<int, int>& byHour = entry->PopularTimes[day.key()];
      for (const auto& hour : objectOf(day.value())) {
        // JSON keys are text, so the hour is parsed back to a number: {"Monday":{"9":40}} sets
        // PopularTimes["Monday"][9] to 40. A key that does not start with a number makes stoi
        // throw, and DecodeJob reports that as a failed decode.
        byHour[std::stoi(std::string(hour.key()))] =
            smallInteger(objectOf(day.value()), hour.key());
      }
    }
  }
  entry->WebSite = text(e, "website");
  entry->Phone = text(e, "phone");
  entry->PlusCode = text(e, "plus_code");
  entry->ReviewCount = smallInteger(e, "review_count");
  entry->ReviewRating = real(e, "review_rating");
  entry->Latitude = real(e, "latitude");
  entry->Status = text(e, "status");
  entry->Description = text(e, "description");
  entry->ReviewsLink = text(e, "reviews_link");
  entry->Thumbnail = text(e, "thumbnail");
  entry->Timezone = text(e, "timezone");
  entry->PriceRange = text(e, "price_range");
  entry->DataID = text(e, "data_id");
  entry->StreetViewURL = text(e, "street_view_url");
  entry->PlaceID = text(e, "place_id");
  for (const json::Value& image : list(e, "images")) {
    // The braces fill the struct by position, here and for the owner, address and reviews below,
    // so the order must follow the struct's members.
    entry->Images.push_back({text(objectOf(image), "title"), text(objectOf(image), "image")});
  }
  for (const json::Value& link : list(e, "reservations"))
    entry->Reservations.push_back(linkSourceOf(link));
  for (const json::Value& link : list(e, "order_online"))
    entry->OrderOnline.push_back(linkSourceOf(link));
  // linkSourceOf throws on null, hence the test first.
  if (!json::member(e, "menu").is_null()) entry->Menu = linkSourceOf(json::member(e, "menu"));
  if (const json::Object* owner = json::member(e, "owner").if_object()) {
    entry->Owner = {text(*owner, "id"), text(*owner, "name"), text(*owner, "link")};
  }
  if (const json::Object* address = json::member(e, "complete_address").if_object()) {
    entry->CompleteAddress = {text(*address, "borough"), text(*address, "street"),
                              text(*address, "city"),    text(*address, "postal_code"),
                              text(*address, "state"),   text(*address, "country")};
  }
  entry->CreditCardsAccepted = texts(e, "credit_cards_accepted");
  for (const json::Value& element : list(e, "about")) {
    const json::Object& section = objectOf(element);
    listing::About about{text(section, "id"), text(section, "name"), {}};
    for (const json::Value& option : list(section, "options")) {
      about.Options.push_back({text(objectOf(option), "name"), flag(objectOf(option), "enabled")});
    }
    entry->About.push_back(std::move(about));
  }
  // Both review lists share one shape. Keys inside a review are capitalised, unlike those of the
  // place itself.
  auto reviews = [&](std::string_view key) {
    std::vector<listing::Review> values;
    for (const json::Value& element : list(e, key)) {
      const json::Object& review = objectOf(element);
      values.push_back({text(review, "Name"), text(review, "ProfilePicture"),
                        smallInteger(review, "Rating"), text(review, "Description"),
                        texts(review, "Images"), text(review, "When")});
    }
    return values;
  };
  entry->UserReviews = reviews("user_reviews");
  entry->UserReviewsExtended = reviews("user_reviews_extended");
  entry->Emails = texts(e, "emails");
  return entry;
}

}  // namespace

std::string ToCBOR(const json::Value& value) {
  std::string out;
  encodeValue(value, out);
  return out;
}

// Reads exactly one value and throws std::invalid_argument on anything else, empty input included.
// A step decodes one item head, or one whole string, and calls one handler, which passes the item
// to the builder.
json::Value FromCBOR(std::string_view bytes) {
  Builder builder;
  builder.inputSize = bytes.size();
  const cbor_callbacks handlers = callbacks();
  std::size_t offset = 0;
  // Stops at the first refusal, so the rest of a bad input is not decoded.
  while (offset < bytes.size() && builder.error.empty()) {
    const cbor_decoder_result step =
        cbor_stream_decode(reinterpret_cast<cbor_data>(bytes.data()) + offset,
                           bytes.size() - offset, &handlers, &builder);
    // More data is needed when a head or a string runs past the end of the input. As all the input
    // is already here, that means a truncated record.
    if (step.status != CBOR_DECODER_FINISHED) {
      throw std::invalid_argument(step.status == CBOR_DECODER_NEDATA ? "the record is cut short"
                                                                     : "the record is no CBOR");
    }
    // read covers the head and, for a string, its bytes too.
    offset += step.read;
  }
  if (!builder.error.empty()) throw std::invalid_argument("the record holds " + builder.error);
  // The bytes can end cleanly between two items while a container still waits for more: a lone a1
  // opens a map of one pair that is never filled. Empty input ends here too, with no root.
  if (!builder.stack.empty() || !builder.root)
    throw std::invalid_argument("the record is cut short");
  return std::move(*builder.root);
}

// Picks the record's shape by the job's dynamic type. The Type returned has to be stored beside
// the bytes, because nothing inside the record tells which kind it is.
Payload EncodeJob(const trawl::IJob& job) {
  if (const auto* search = dynamic_cast<const listing::GmapJob*>(&job)) {
    json::Object record = baseRecord(*search);
    setText(record, "Query", search->Query);
    setText(record, "InputID", search->InputID);
    setText(record, "MapsURL", search->MapsURL);
    setNumber(record, "MaxDepth", search->MaxDepth);
    setText(record, "LangCode", search->LangCode);
    setFlag(record, "ExtractEmail", search->ExtractEmail);
    setFlag(record, "ExtractExtraReviews", search->ExtractExtraReviews);
    setFlag(record, "WriterManagedCompletion", search->WriterManagedCompletion);
    return {"search", ToCBOR(record)};
  }
  if (const auto* place = dynamic_cast<const listing::PlaceJob*>(&job)) {
    json::Object record = baseRecord(*place);
    setText(record, "InputID", place->InputID);
    setText(record, "PlaceKey", place->PlaceKey);
    setFlag(record, "UsageInResults", place->UsageInResults);
    setFlag(record, "ExtractEmail", place->ExtractEmail);
    setFlag(record, "ExtractExtraReviews", place->ExtractExtraReviews);
    setFlag(record, "WriterManagedCompletion", place->WriterManagedCompletion);
    return {"place", ToCBOR(record)};
  }
  if (const auto* email = dynamic_cast<const listing::EmailExtractJob*>(&job)) {
    json::Object record = baseRecord(*email);
    // A job without a place writes no Entry key and decodes to a null Entry again.
    if (email->Entry) record["Entry"] = email->Entry->MarshalJSON();
    setFlag(record, "WriterManagedCompletion", email->WriterManagedCompletion);
    setText(record, "PlaceKey", email->PlaceKey);
    return {"email", ToCBOR(record)};
  }
  // typeid on the reference names the object's dynamic type, so the message shows the actual job
  // class and not IJob.
  throw std::invalid_argument(
      fmt::format("invalid job type {}", boost::core::demangle(typeid(job).name())));
}

// Builds an empty job of the named kind and fills it from the record. The type is matched exactly,
// upper and lower case included.
trawl::JobPtr DecodeJob(std::string_view type, std::string_view bytes) {
  const char* kind = type == "email"    ? "email"
                     : type == "place"  ? "place"
                     : type == "search" ? "search"
                                        : nullptr;
  // Checked outside the try block, so that this message goes out without the "failed to decode"
  // prefix.
  if (!kind) throw std::invalid_argument(fmt::format("invalid payload type: {}", type));
  try {
    // record and the lists read from it are references into value, which therefore has to live
    // until the job is filled.
    const json::Value value = FromCBOR(bytes);
    const json::Object& record = objectOf(value);
    if (type == "search") {
      auto job = std::make_shared<listing::GmapJob>();
      readBase(record, *job);
      job->Query = text(record, "Query");
      job->InputID = text(record, "InputID");
      job->MapsURL = text(record, "MapsURL");
      job->MaxDepth = smallInteger(record, "MaxDepth");
      job->LangCode = text(record, "LangCode");
      job->ExtractEmail = flag(record, "ExtractEmail");
      job->ExtractExtraReviews = flag(record, "ExtractExtraReviews");
      job->WriterManagedCompletion = flag(record, "WriterManagedCompletion");
      return job;
    }
    if (type == "place") {
      auto job = std::make_shared<listing::PlaceJob>();
      readBase(record, *job);
      job->InputID = text(record, "InputID");
      job->PlaceKey = text(record, "PlaceKey");
      job->UsageInResults = flag(record, "UsageInResults");
      job->ExtractEmail = flag(record, "ExtractEmail");
      job->ExtractExtraReviews = flag(record, "ExtractExtraReviews");
      job->WriterManagedCompletion = flag(record, "WriterManagedCompletion");
      return job;
    }
    // What is left is "email", as the check on kind has let through no other type.
    auto job = std::make_shared<listing::EmailExtractJob>();
    readBase(record, *job);
    if (!json::member(record, "Entry").is_null())
      job->Entry = entryFromJSON(json::member(record, "Entry"));
    job->WriterManagedCompletion = flag(record, "WriterManagedCompletion");
    job->PlaceKey = text(record, "PlaceKey");
    return job;
  } catch (const std::exception& error) {
    // Whatever standard exception the decoding raised, out_of_range from stoi among them, leaves
    // as invalid_argument with the kind and the cause in its text.
    throw std::invalid_argument(fmt::format("failed to decode {} job: {}", kind, error.what()));
  }
}

}  // namespace qm::postgres
