/*
 * Turns scraped places into leads and sends them in bulk. batches::Run drives the loop: it gives
 * each place to take, which converts or skips it, and a batch that is due to batchSave, which
 * makes one client call. A call that fails as a whole throws and ends the writer, while leads
 * refused inside a reply are only printed. New finds the key and builds the client that the writer
 * keeps.
 */
#include "engine/brindle/brindle.h"

#include <cstdio>

#include <fmt/core.h>

#include "common/env.h"
#include "common/error.h"
#include "engine/internal/batches/batches.h"

namespace qm::brindlewriter {
namespace {

constexpr std::size_t BATCH_SIZE = 100;
constexpr Duration SAVE_INTERVAL = 60s;
// How long the last save may take once the engine is stopped by a signal: a bulk request's three
// attempts with the waits between them, 1 + 2 + 4 seconds or up to 25 each that a Retry-After
// asks for. A run that ends by itself is not cut at all.
constexpr Duration LAST_SAVE_DEADLINE = 90s;

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed at once, so that the line is not left in the buffer when output goes to a pipe or a
  // file.
  std::fflush(stdout);
}

void addText(std::vector<brindle::Attribute>& attributes, const char* name,
             const std::string& value) {
  // An empty value gives no attribute at all, so a lead lists just what is known of the place.
  if (!value.empty()) attributes.push_back({name, brindle::AttributeText, json::Value(value)});
}

class BrindleWriter final : public trawl::ResultWriter {
 public:
  // The clock is kept by reference and must outlive the writer.
  BrindleWriter(brindle::Client client, Clock& clock, std::shared_ptr<exiter::Exiter> exitMonitor)
      : client_(std::move(client)), clock_(clock), exitMonitor_(std::move(exitMonitor)) {}

  // Two clocks are at work: the save interval runs on clock_, but the last save's deadline runs on
  // the client's own clock, because the client's waits between attempts are what it has to cover.
  // The steps hold `this` and are used only during this call.
  void Run(const Context& context, trawl::ResultStream& results) override {
    batches::Run<brindle::Lead>(
        context, results,
        {.Size = BATCH_SIZE,
         .Interval = SAVE_INTERVAL,
         .LastSaveDeadline = LAST_SAVE_DEADLINE,
         .Clock = &clock_,
         .DeadlineClock = client_.Settings().Clock},
        {.Take = [this](const listing::Entry& entry) { return take(entry); },
         .Save = [this](const Context& save,
                        std::vector<brindle::Lead>& batch) { batchSave(save, batch); },
         .LastSaveFailed =
             [](std::size_t count, const std::exception_ptr& error) {
               print(
                   fmt::format("could not send the last {} leads: {}\n", count, message_of(error)));
             }});
  }

 private:
  std::optional<brindle::Lead> take(const listing::Entry& entry) {
    // A place held here is saved however the run ends.
    if (exitMonitor_) exitMonitor_->IncrPlacesCompleted(1);
    // Counted above before this check, so a skipped place is completed too; otherwise the monitor
    // would wait for it and the run would not end by itself. The check also keeps convertToLead
    // from throwing, which would end the writer over one place.
    if (entry.Title.empty()) {
      print(fmt::format("skipping a place without a title (input id \"{}\", link \"{}\")\n",
                        entry.ID, entry.Link));
      return std::nullopt;
    }
    return convertToLead(&entry);
  }

  void batchSave(const Context& context, const std::vector<brindle::Lead>& batch) {
    if (batch.empty()) return;
    brindle::BulkCreateResult result;
    try {
      result = client_.BulkCreate(context, batch);
    } catch (const std::exception&) {
      // Adds where it failed but keeps the cause, so that brindle::IsError still recognises a
      // refused key.
      rethrow_with_context("failed to bulk create leads");
    }
    // Returning normally counts as a save: batches::Run then clears the whole batch, refused leads
    // included.
    if (result.Failed > 0) {
      std::string lines;
      for (const brindle::BulkLeadError& error : result.Errors) {
        // The index counts within this batch, in which skipped places have no position.
        lines += fmt::format("failed to create lead at index {}: {}\n", error.Index, error.Message);
      }
      print(lines);
    }
  }

  const brindle::Client client_;
  Clock& clock_;
  const std::shared_ptr<exiter::Exiter> exitMonitor_;
};

}  // namespace

brindle::Lead convertToLead(const listing::Entry* entry) {
  if (!entry) throw std::invalid_argument("entry is nil");
  if (entry->Title.empty()) throw std::invalid_argument("entry title is empty");
  brindle::Lead lead;
  lead.Name = entry->Title;
  lead.Source = "google_maps";
  lead.Description = entry->Description;
  lead.Address = entry->CompleteAddress.Street;
  lead.City = entry->CompleteAddress.City;
  lead.State = entry->CompleteAddress.State;
  lead.Country = entry->CompleteAddress.Country;
  lead.PostalCode = entry->CompleteAddress.PostalCode;
  lead.Phone = entry->Phone;
  lead.Website = entry->WebSite;
  lead.Category = entry->Category;
  lead.SourceID = entry->DataID;
  lead.LogoURL = entry->Thumbnail;
  // Both at zero means that the position is unknown. One zero is a real value: latitude 0 with
  // longitude 12.5 lies on the equator, and both are set.
  if (entry->Latitude != 0 || entry->Longtitude != 0) {
    lead.Latitude = entry->Latitude;
    lead.Longitude = entry->Longtitude;
  }
  // Zero means no rating, and is left unset rather than sent as a very bad one.
  if (entry->ReviewRating > 0) lead.Rating = entry->ReviewRating;
  if (entry->ReviewCount > 0) lead.ReviewCount = entry->ReviewCount;
  // The first address becomes the lead's own; the others follow as an attribute below.
  if (!entry->Emails.empty()) lead.Email = entry->Emails.front();
  lead.Tags = entry->Categories;

  std::vector<brindle::Attribute>& attributes = lead.Attributes;
  addText(attributes, "google_maps_link", entry->Link);
  addText(attributes, "plus_code", entry->PlusCode);
  addText(attributes, "status", entry->Status);
  addText(attributes, "price_range", entry->PriceRange);
  addText(attributes, "timezone", entry->Timezone);
  // The one-line address is added only when there is no street to fill the lead's address.
  if (lead.Address.empty()) addText(attributes, "full_address", entry->Address);
  addText(attributes, "borough", entry->CompleteAddress.Borough);
  addText(attributes, "reviews_link", entry->ReviewsLink);
  addText(attributes, "owner_name", entry->Owner.Name);
  addText(attributes, "owner_link", entry->Owner.Link);
  addText(attributes, "menu_link", entry->Menu.Link);
  // Starts at the second address: from a, b and c the attribute holds b and c.
  if (entry->Emails.size() >= 2) {
    attributes.push_back(
        {"additional_emails", brindle::AttributeList,
         json::array_of(std::vector<std::string>(entry->Emails.begin() + 1, entry->Emails.end()))});
  }
  return lead;
}

std::shared_ptr<trawl::ResultWriter> New(std::string apiKey,
                                         std::vector<brindle::ClientOption> clientOptions,
                                         Clock& clock,
                                         std::shared_ptr<exiter::Exiter> exitMonitor) {
  // A key passed in wins over the environment. A missing one is reported here, before any place is
  // taken.
  if (apiKey.empty()) apiKey = env::get_or("BRINDLE_API_KEY");
  if (apiKey.empty()) {
    throw std::invalid_argument("BRINDLE_API_KEY environment variable or apiKey parameter not set");
  }
  return std::make_shared<BrindleWriter>(brindle::New(std::move(apiKey), clientOptions), clock,
                                         std::move(exitMonitor));
}

}  // namespace qm::brindlewriter
