#include "engine/runner/seededrun.h"

#include <atomic>
#include <optional>
#include <stop_token>
#include <thread>

#include "common/scope_exit.h"

namespace qm::runner {

SeededEnd RunSeeded(const Context& context, exiter::Exiter& monitor, const SeededRun& run) {
  std::atomic<SeededEnd> end = SeededEnd::ByItself;
  const auto stopAs = [&](SeededEnd reason) {
    SeededEnd expected = SeededEnd::ByItself;
    if (end.compare_exchange_strong(expected, reason)) run.Stop();
  };
  monitor.SetSeedCount(run.Seeds);
  monitor.SetCancelFunc([&] { stopAs(SeededEnd::Completed); });

  // The watching ends with the run, however it ends.
  CancelScope watching(context);
  std::optional<CancelScope> deadline;
  std::optional<std::stop_callback<std::function<void()>>> onDeadline;
  if (run.Deadline > Duration::zero()) {
    deadline.emplace(watching.context(), run.Deadline, *run.Clock);
    onDeadline.emplace(deadline->context().token(), [&] {
      if (!watching.context().done()) stopAs(SeededEnd::Deadline);
    });
  }
  std::jthread watcher([&] { monitor.Run(watching.context()); });
  const ScopeExit stopWatching([&] { watching.cancel(); });
  run.Start(context);
  return end;
}

}  // namespace qm::runner
