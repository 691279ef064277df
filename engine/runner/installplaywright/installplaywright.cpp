#include "engine/runner/installplaywright/installplaywright.h"

#include "trawl/adapters/browsers/playwright/install.h"

namespace qm::installplaywright {
namespace {

class Installer final : public runner::Runner {
 public:
  explicit Installer(std::shared_ptr<trawl::logging::Logger> logger) : logger_(std::move(logger)) {}

  void Run(const Context& context) override { trawl::playwright::Install(context, *logger_); }
  void Close() override {}

 private:
  std::shared_ptr<trawl::logging::Logger> logger_;
};

}  // namespace

std::unique_ptr<runner::Runner> New(std::shared_ptr<trawl::logging::Logger> logger) {
  return std::make_unique<Installer>(std::move(logger));
}

}  // namespace qm::installplaywright
