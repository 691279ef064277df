/*
 * Answers a request either with the next scripted reply or, if its key matches, from maps of leads
 * and notes in memory. `handle` records the request, picks the reply under the mutex and sends it
 * after letting go; `answer` finds the route and does the work. `order_` holds lead ids by
 * creation, which paging, the export and `leads` follow, while the maps sort by id as text. Both
 * kinds of id come from one counter, so after "lead-1" the first note is "note-2".
 */
#include "tests/standins/brindle/brindle_service.h"

#include <chrono>

#include <fmt/core.h>

#include "common/url.h"

namespace qm::standin {
namespace {

BrindleService::Reply jsonReply(int status, const json::Value& value) {
  return {status, json::write(value, json::COMPACT), {{"Content-Type", "application/json"}}};
}

BrindleService::Reply error(int status, const std::string& code, const std::string& message) {
  return jsonReply(status, json::Object{{"code", code}, {"message", message}});
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Quotes every cell, so commas and line breaks in a name stay inside it, and doubles inner quotes:
// Al "Ace" Roe becomes "Al ""Ace"" Roe".
std::string csvCell(std::string_view text) {
  std::string cell = "\"";
  for (char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + '"';
}

}  // namespace

BrindleService::BrindleService(std::string apiKey)
    : apiKey_(std::move(apiKey)), server_([this](http::Exchange& exchange) { handle(exchange); }) {}

void BrindleService::script(std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  scripted_.insert(scripted_.end(), replies.begin(), replies.end());
}

void BrindleService::refuseName(std::string name) {
  std::lock_guard lock(mutex_);
  refusedName_ = std::move(name);
}

std::vector<BrindleService::Request> BrindleService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<json::Object> BrindleService::leads() const {
  std::lock_guard lock(mutex_);
  std::vector<json::Object> leads;
  for (const std::string& id : order_) {
    // Deleting a lead leaves its id in `order_`, so an id without a lead is passed over.
    if (auto found = leads_.find(id); found != leads_.end()) leads.push_back(found->second);
  }
  return leads;
}

std::vector<std::size_t> BrindleService::batchSizes() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

void BrindleService::handle(http::Exchange& exchange) {
  Request request{exchange.method(), exchange.target(),
                  std::string(http::find_header(exchange.headers(), "X-API-Key").value_or("")),
                  exchange.headers(), exchange.read_body(16 << 20)};
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is chosen, so `requests` also shows those with a wrong key and
    // those that get a scripted answer.
    requests_.push_back(request);
    // A scripted reply comes before the key check and leaves the store alone: a scripted 429 to a
    // POST creates no lead.
    if (!scripted_.empty()) {
      reply = scripted_.front();
      scripted_.pop_front();
    } else if (request.apiKey != apiKey_) {
      reply = error(401, "unauthorized", "invalid API key");
    } else {
      const std::size_t mark = request.target.find('?');
      const std::string path = request.target.substr(0, mark);
      const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
      reply = answer(request.method, path, query, request.body);
    }
  }
  if (reply.status == 0) return;  // the connection closes without an answer
  // The length is overstated by 100: a body of 20 bytes is announced as 120, and the client runs
  // out of data when the connection closes.
  if (reply.cut)
    reply.headers.push_back({"Content-Length", std::to_string(reply.body.size() + 100)});
  exchange.respond(reply.status, reply.headers, reply.body);
}

json::Object BrindleService::storeLead(json::Object lead) {
  // The stored id and times replace any that the request's body brought along.
  const std::string id = fmt::format("lead-{}", next_++);
  lead["id"] = id;
  lead["created_at"] = nowSeconds();
  lead["updated_at"] = nowSeconds();
  leads_[id] = lead;
  order_.push_back(id);
  return lead;
}

// Runs with `mutex_` held by `handle`, as does `storeLead` below it. The mutex is not recursive,
// so neither may call the public methods that lock it.
BrindleService::Reply BrindleService::answer(const std::string& method, const std::string& path,
                                             const std::string& query, const std::string& body) {
  static const std::string ROOT = "/api/v1/leads";
  if (path.rfind(ROOT, 0) != 0) return error(404, "not_found", "no such route");
  // "/api/v1/leads/lead-3/notes" leaves "/lead-3/notes", and the bare collection leaves an empty
  // string.
  const std::string rest = url::unescape(path.substr(ROOT.size()));
  // An empty body counts as an empty object, which lets GET and DELETE through; malformed JSON is
  // refused before the rest of the path is looked at.
  const std::optional<json::Object> object = json::parse_object(body.empty() ? "{}" : body);
  if (!object) return error(400, "bad_request", "the body is no JSON object");

  if (rest.empty() && method == "POST") {
    if (!json::is_set(json::member(*object, "name"))) {
      return error(422, "validation", "name is required");
    }
    return jsonReply(201, storeLead(*object));
  }
  if (rest.empty() && method == "GET") {
    const url::Parameters parameters = url::parse_query(query);
    // The cursor is an index into `order_`. With 120 leads and a limit of 50, cursor "100" gives
    // 20 leads, and as 120 is not below 120, `has_more` is false and `next_cursor` is empty.
    const std::size_t start = std::stoul(url::first_value(parameters, "cursor").value_or("0"));
    const std::size_t limit = std::stoul(url::first_value(parameters, "limit").value_or("50"));
    json::Array page;
    for (std::size_t i = start; i < order_.size() && page.size() < limit; ++i) {
      page.push_back(leads_[order_[i]]);
    }
    const std::size_t next = start + page.size();
    const bool more = next < order_.size();
    const std::size_t count = page.size();
    return jsonReply(200, json::Object{{"leads", std::move(page)},
                                       {"count", count},
                                       {"has_more", more},
                                       {"next_cursor", more ? std::to_string(next) : ""}});
  }
  if (rest == "/batch" && method == "POST") {
    const json::Array& leads = json::elements(json::member(*object, "leads"));
    json::Array created;
    json::Array errors;
    // Each lead stands alone: a refused one does not stop the rest. `index` is the place in the
    // request, so with the second of three refused, `created` has 0 and 2, and `errors` has 1.
    for (std::size_t i = 0; i < leads.size(); ++i) {
      const json::Object* lead = leads[i].if_object();
      if (!lead || json::to_text(json::member(*lead, "name")) == refusedName_) {
        errors.push_back(json::Object{{"index", i}, {"message", "name is refused"}});
        continue;
      }
      const json::Object stored = storeLead(*lead);
      created.push_back(json::Object{
          {"index", i}, {"id", stored.at("id")}, {"created_at", stored.at("created_at")}});
    }
    // Counts stored leads only, so a batch in which all were refused adds a 0.
    batches_.push_back(created.size());
    const std::size_t success = created.size();
    const std::size_t failed = errors.size();
    return jsonReply(200, json::Object{{"total", leads.size()},
                                       {"success", success},
                                       {"failed", failed},
                                       {"created", std::move(created)},
                                       {"errors", std::move(errors)}});
  }
  if (rest == "/export" && method == "POST") {
    const std::string format = url::first_value(url::parse_query(query), "format").value_or("");
    if (format != "csv") return error(400, "bad_format", "unknown format " + format);
    std::string csv = "id,name,phone\n";
    for (const std::string& id : order_) {
      const json::Object& lead = leads_[id];
      csv +=
          fmt::format("{},{},{}\n", csvCell(id), csvCell(json::to_text(json::member(lead, "name"))),
                      csvCell(json::to_text(json::member(lead, "phone"))));
    }
    return {200, csv, {{"Content-Type", "text/csv"}}};
  }
  // Has to come before the lead routes, which would take "notes" for a lead id.
  if (rest.rfind("/notes/", 0) == 0) {
    const std::string noteID = rest.substr(7);
    auto note = notes_.find(noteID);
    if (note == notes_.end()) return error(404, "not_found", "note not found");
    if (method == "PUT") {
      note->second["content"] = json::member(*object, "content");
      note->second["updated_at"] = nowSeconds();
      return jsonReply(200, note->second);
    }
    if (method == "DELETE") {
      notes_.erase(note);
      return {204, "", {}};
    }
    return error(405, "method", "method not allowed");
  }
  // "/<lead id>" or "/<lead id>/notes"
  const std::size_t slash = rest.find('/', 1);
  // In "/lead-3/notes" the second slash is at 7, so six characters from 1 give "lead-3"; without a
  // second slash the rest is the id.
  const std::string leadID =
      rest.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  auto lead = leads_.find(leadID);
  if (lead == leads_.end()) return error(404, "not_found", "lead not found");
  if (slash != std::string::npos && rest.substr(slash) == "/notes") {
    if (method == "POST") {
      const std::string id = fmt::format("note-{}", next_++);
      json::Object note{{"id", id},
                        {"lead_id", leadID},
                        {"content", json::member(*object, "content")},
                        {"created_at", nowSeconds()},
                        {"updated_at", nowSeconds()}};
      notes_[id] = note;
      return jsonReply(201, note);
    }
    json::Array notes;
    for (const auto& [id, note] : notes_) {
      if (json::to_text(json::member(note, "lead_id")) == leadID) notes.push_back(note);
    }
    return jsonReply(200, notes);
  }
  if (method == "GET") return jsonReply(200, lead->second);
  if (method == "PATCH") {
    // Merges: members in the body replace their namesakes and the others stay. The time is set
    // last, so it wins over one in the body.
    for (const auto& member : *object) lead->second[member.key()] = member.value();
    lead->second["updated_at"] = nowSeconds();
    return jsonReply(200, lead->second);
  }
  if (method == "DELETE") {
    leads_.erase(lead);
    return {204, "", {}};
  }
  return error(405, "method", "method not allowed");
}

}  // namespace qm::standin
