#include "engine/brindle/brindle.h"

#include <cstdio>

#include <fmt/core.h>

#include "common/env.h"
#include "common/error.h"

namespace qm::brindlewriter {
namespace {

constexpr std::size_t BATCH_SIZE = 100;
constexpr Duration SAVE_INTERVAL = 60s;
// Enough for a request with its three attempts and their back-off.
constexpr Duration LAST_SAVE_DEADLINE = 15s;

class InvalidDataType : public std::runtime_error {
 public:
  InvalidDataType() : std::runtime_error("invalid data type") {}
};

void addText(std::vector<brindle::Attribute>& attributes, const char* name,
             const std::string& value) {
  if (!value.empty()) attributes.push_back({name, brindle::AttributeText, json::Value(value)});
}

class BrindleWriter final : public trawl::ResultWriter {
 public:
  BrindleWriter(brindle::Client client, Clock& clock, std::shared_ptr<exiter::Exiter> exitMonitor)
      : client_(std::move(client)), clock_(clock), exitMonitor_(std::move(exitMonitor)) {}

  void Run(const Context& context, trawl::ResultStream& results) override {
    std::vector<brindle::Lead> batch;
    batch.reserve(BATCH_SIZE);
    Instant lastSave = clock_.monotonic();
    for (;;) {
      std::optional<trawl::Result> result;
      try {
        result = results.receive(context);
      } catch (const std::exception&) {
        saveBeforeEnding(batch);
        throw;
      }
      if (!result) break;
      if (!result->Data) continue;
      const auto* entry = dynamic_cast<const listing::Entry*>(result->Data.get());
      if (!entry) {
        saveBeforeEnding(batch);
        throw InvalidDataType();
      }
      // A place held here is saved however the run ends.
      if (exitMonitor_) exitMonitor_->IncrPlacesCompleted(1);
      if (entry->Title.empty()) {
        std::fputs(fmt::format("skipping a place without a title (input id \"{}\", link \"{}\")\n",
                               entry->ID, entry->Link)
                       .c_str(),
                   stdout);
        std::fflush(stdout);
        continue;
      }
      batch.push_back(convertToLead(entry));
      if (batch.size() >= BATCH_SIZE || clock_.monotonic() - lastSave >= SAVE_INTERVAL) {
        batchSave(context, batch);
        batch.clear();
        lastSave = clock_.monotonic();
      }
    }
    batchSave(context, batch);
  }

 private:
  // The run is ending: what the batch holds is sent with a deadline that the run's end does not
  // cut short. A failure here is printed, as the run's own error is the one that counts.
  void saveBeforeEnding(const std::vector<brindle::Lead>& batch) {
    CancelScope deadline(Context{}, LAST_SAVE_DEADLINE, Clock::system());
    try {
      batchSave(deadline.context(), batch);
    } catch (const std::exception& error) {
      std::fprintf(stdout, "could not send the last %zu leads: %s\n", batch.size(), error.what());
      std::fflush(stdout);
    }
  }

  void batchSave(const Context& context, const std::vector<brindle::Lead>& batch) {
    if (batch.empty()) return;
    brindle::BulkCreateResult result;
    try {
      result = client_.BulkCreate(context, batch);
    } catch (const std::exception&) {
      rethrow_with_context("failed to bulk create leads");
    }
    if (result.Failed > 0) {
      for (const brindle::BulkLeadError& error : result.Errors) {
        std::fputs(
            fmt::format("failed to create lead at index {}: {}\n", error.Index, error.Message)
                .c_str(),
            stdout);
      }
      std::fflush(stdout);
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
  if (entry->Latitude != 0 || entry->Longtitude != 0) {
    lead.Latitude = entry->Latitude;
    lead.Longitude = entry->Longtitude;
  }
  if (entry->ReviewRating > 0) lead.Rating = entry->ReviewRating;
  if (entry->ReviewCount > 0) lead.ReviewCount = entry->ReviewCount;
  if (!entry->Emails.empty()) lead.Email = entry->Emails.front();
  lead.Tags = entry->Categories;

  std::vector<brindle::Attribute>& attributes = lead.Attributes;
  addText(attributes, "google_maps_link", entry->Link);
  addText(attributes, "plus_code", entry->PlusCode);
  addText(attributes, "status", entry->Status);
  addText(attributes, "price_range", entry->PriceRange);
  addText(attributes, "timezone", entry->Timezone);
  if (lead.Address.empty()) addText(attributes, "full_address", entry->Address);
  addText(attributes, "borough", entry->CompleteAddress.Borough);
  addText(attributes, "reviews_link", entry->ReviewsLink);
  addText(attributes, "owner_name", entry->Owner.Name);
  addText(attributes, "owner_link", entry->Owner.Link);
  addText(attributes, "menu_link", entry->Menu.Link);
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
  if (apiKey.empty()) apiKey = env::get_or("BRINDLE_API_KEY");
  if (apiKey.empty()) {
    throw std::invalid_argument("BRINDLE_API_KEY environment variable or apiKey parameter not set");
  }
  return std::make_shared<BrindleWriter>(brindle::New(std::move(apiKey), clientOptions), clock,
                                         std::move(exitMonitor));
}

}  // namespace qm::brindlewriter
