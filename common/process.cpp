#include "common/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/env.h"
#include "common/files.h"
#include "common/scope_exit.h"
#include "common/text.h"

extern char** environ;

namespace qm::process {
namespace {

constexpr Duration LONGEST_POLL = 10ms;

std::vector<std::string> environment_for(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name(text::cut(*entry, "=").before);
    if (!command.environment.contains(name)) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : command.environment) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

std::vector<char*> null_terminated(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

void connect_stream(posix_spawn_file_actions_t& actions, int parents, int childs) {
  if (parents == NO_STREAM) {
    posix_spawn_file_actions_addopen(&actions, childs, "/dev/null", O_RDWR, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, parents, childs);
  }
}

// Returns the spawn flags that it needs. POSIX has no way to do this, and close-on-exec marks
// alone would race with the threads that open sockets.
int close_other_descriptors([[maybe_unused]] posix_spawn_file_actions_t& actions) {
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
  return POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  return 0;
#endif
}

// Returns the spawn flags that it needs.
int reset_signals(posix_spawnattr_t& attributes) {
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  return POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

pid_t spawn(const Command& command) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  const ScopeExit release([&] {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  });

  connect_stream(actions, command.input, STDIN_FILENO);
  connect_stream(actions, command.output, STDOUT_FILENO);
  connect_stream(actions, command.errors, STDERR_FILENO);
  if (!command.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  }
  const int flags = close_other_descriptors(actions) | reset_signals(attributes) |
                    (command.new_session ? POSIX_SPAWN_SETSID : 0);
  posix_spawnattr_setflags(&attributes, static_cast<short>(flags));

  const std::string& program = command.argv.at(0);
  const std::vector<std::string> environment = environment_for(command);
  pid_t pid = 0;
  const int error =
      posix_spawnp(&pid, program.c_str(), &actions, &attributes,
                   null_terminated(command.argv).data(), null_terminated(environment).data());
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot run " + program);
  return pid;
}

ExitStatus decode_status(int status) {
  if (WIFSIGNALED(status)) return {.code = -1, .signal = WTERMSIG(status)};
  return {.code = WEXITSTATUS(status)};
}

// What a command writes, kept in files, not pipes: a grandchild that lives on, such as a
// browser, would hold a pipe open.
class Capture {
 public:
  Capture()
      : output_(files::open_for_append(folder_ / "output")),
        errors_(files::open_for_append(folder_ / "errors")) {}

  Command into(Command command) const {
    command.output = output_.get();
    command.errors = errors_.get();
    return command;
  }

  Outcome outcome(ExitStatus status, bool timed_out) const {
    return {status, files::read(folder_ / "output"), files::read(folder_ / "errors"), timed_out};
  }

 private:
  files::TempDir folder_;
  Descriptor output_;
  Descriptor errors_;
};

constexpr Duration CONTEXT_POLL = 200ms;

}  // namespace

Child::Child(const Command& command) : pid_(spawn(command)), leads_group_(command.new_session) {}

Child::~Child() {
  if (detached_) return;
  signal_group(SIGKILL);
  wait();
}

std::optional<ExitStatus> Child::poll() {
  const std::lock_guard lock(mutex_);
  if (status_) return status_;
  int status = 0;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  if (ended == pid_) status_ = decode_status(status);
  // With SIGCHLD ignored the system collects the child itself, and its status is lost.
  if (ended < 0 && errno == ECHILD) status_ = ExitStatus{.code = -1};
  return status_;
}

std::optional<ExitStatus> Child::wait_for(Duration timeout) {
  const Instant start = std::chrono::steady_clock::now();
  for (Duration pause = 250us;; pause = std::min(2 * pause, LONGEST_POLL)) {
    if (const auto status = poll()) return status;
    if (std::chrono::steady_clock::now() - start >= timeout) return std::nullopt;
    std::this_thread::sleep_for(pause);
  }
}

ExitStatus Child::wait() { return *wait_for(Duration::max()); }

void Child::signal(int number) { send(pid_, number); }

void Child::signal_group(int number) { send(leads_group_ ? -pid_ : pid_, number); }

void Child::send(pid_t target, int number) {
  const std::lock_guard lock(mutex_);
  if (!status_) ::kill(target, number);
}

ExitStatus Child::stop(Duration grace) {
  signal_group(SIGTERM);
  if (!wait_for(grace)) signal_group(SIGKILL);
  return wait();
}

void Child::detach() {
  const std::lock_guard lock(mutex_);
  detached_ = true;
}

Outcome run(Command command, Duration timeout) {
  const Capture capture;
  Child child(capture.into(std::move(command)));
  const bool timed_out = !child.wait_for(timeout);
  if (timed_out) child.signal_group(SIGKILL);
  return capture.outcome(child.wait(), timed_out);
}

Outcome run(const Context& context, Command command, Duration timeout) {
  const Capture capture;
  Child child(capture.into(std::move(command)));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (const std::optional<ExitStatus> status = child.wait_for(CONTEXT_POLL)) {
      return capture.outcome(*status, false);
    }
    if (context.done()) {
      child.stop(STOP_GRACE);
      context.throw_if_done();
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return capture.outcome(child.stop(STOP_GRACE), true);
    }
  }
}

void check_runnable(const fs::path& program) {
  std::error_code error;
  const fs::file_status status = fs::status(program, error);
  int code = error.value();
  if (code == 0 && !fs::is_regular_file(status)) code = EACCES;  // as the start of a folder fails
  if (code == 0 && ::access(program.c_str(), X_OK) != 0) code = errno;
  if (code != 0) {
    throw std::system_error(code, std::generic_category(), "cannot run " + program.string());
  }
}

std::optional<fs::path> find_program(std::string_view name) {
  const std::string search_path = env::get_or("PATH");
  for (const std::string_view folder : text::split(search_path, ":")) {
    fs::path candidate = fs::path(folder) / name;
    std::error_code ignored;
    if (!folder.empty() && fs::is_regular_file(candidate, ignored) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace qm::process
