// One installation: the fresh offer, the target, the download, the unpacking and the start of the
// swap script, after which the app quits and the script starts the new bundle.
#include <system_error>

#include <unistd.h>

#include "app/oscompat/bundle.h"
#include "app/updater/offer.h"
#include "app/updater/swap_script.h"
#include "app/updater/updater.h"
#include "app/updater/version.h"
#include "common/error.h"
#include "common/files.h"
#include "common/process.h"
#include "common/thread_name.h"

namespace qm::updater {

namespace fs = std::filesystem;

void Updater::start_install(std::function<void()> quit_fn) {
  workers_.start([this, quit_fn = std::move(quit_fn)] {
    name_this_thread("update");
    install(quit_fn);
  });
}

void Updater::install(const std::function<void()>& quit_fn) {
  const std::unique_lock gate(install_gate_, std::try_to_lock);
  if (!gate.owns_lock()) return;
  install_inner(quit_fn);
}

void Updater::fail(const std::exception& error) {
  std::string message = error.what();
  if (message.empty()) message = describe(error).substr(0, describe(error).size() - 2);
  set_state([&](Progress& state) { state = {.error = message}; });
}

void Updater::install_inner(const std::function<void()>& quit_fn) {
  bool idle = false;
  set_state([&](Progress& state) {
    idle = state.phase.empty();
    if (idle) state = {.phase = "downloading"};
  });
  if (!idle) return;

  try {
    const std::optional<json::Object> offer = fetch_info(config_, running_.context());
    // A missing version counts as 0, as does any that does not read as one.
    if (!offer || ver(json::member(*offer, "version")) <= ver(json::Value(config_.app_version))) {
      throw std::runtime_error(std::string(NEWEST));
    }
    if (!config_.compiled) throw std::runtime_error(std::string(NOT_BUILT));
    const fs::path work = update_dir();
    fs::create_directories(work);
    const std::vector<std::string> swap = install_mac(*offer, work);
    set_state([](Progress& state) {
      state.phase = "restarting";
      state.progress = 100;
    });
    // Outside the app's group and session, so that it outlives the app and its signal.
    process::Child script(
        {.argv = swap,
         .environment = {{"QM_SERVE", std::nullopt}, {"LEADS_PORT", std::nullopt}},
         .new_session = true});
    script.detach();
  } catch (const std::exception& error) {
    fail(error);
    return;
  }
  if (!clock_.wait(ending_, QUIT_DELAY)) quit_fn();
}

std::vector<std::string> Updater::install_mac(const json::Object& offer, const fs::path& work) {
  const Target target = mac_target();
  if (!target.path) throw std::runtime_error(target.reason);
  const fs::path archive =
      work / ("Quillmoor-" + json::to_text(json::member(offer, "version")) + "-mac.zip");
  download(offer, archive);
  set_state([](Progress& state) { state.phase = "installing"; });

  const fs::path unpacked = work / "new";
  std::error_code ignored;
  fs::remove_all(unpacked, ignored);
  oscompat::unpack_archive(archive, unpacked);

  // The first bundle that the folder lists, as the system lists it.
  std::optional<fs::path> bundle;
  for (const fs::directory_entry& entry : fs::directory_iterator(unpacked)) {
    if (entry.path().filename().string().ends_with(".app")) {
      bundle = entry.path();
      break;
    }
  }
  if (!bundle || !fs::is_directory(*bundle / "Contents" / "MacOS")) {
    throw std::runtime_error(std::string(NO_APP));
  }
  const fs::path script = work / "swap.sh";
  files::replace(script, mac_swap());
  return {"/bin/sh", script.string(), std::to_string(::getpid()), target.path->string(),
          bundle->string()};
}

}  // namespace qm::updater
