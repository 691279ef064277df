// Child processes. No shell is involved, and a child inherits no descriptor beyond its three
// standard ones, no blocked signal and no ignored one.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "common/context.h"
#include "common/duration.h"

namespace qm::process {

// Stands for the null device where a Command takes a descriptor.
inline constexpr int NO_STREAM = -1;

struct Command {
  // The program, looked up on PATH unless it holds a slash, and its arguments.
  std::vector<std::string> argv;
  // Where it starts; empty for the parent's folder.
  std::filesystem::path directory;
  // Changes to the parent's environment; no value removes a variable.
  std::map<std::string, std::optional<std::string>> environment;
  // Descriptors of the parent, which stay the parent's to close.
  int input = NO_STREAM;
  int output = NO_STREAM;
  int errors = NO_STREAM;
  // Whether it leads a new session, and so a process group of its own.
  bool new_session = false;
};

struct ExitStatus {
  int code = 0;    // -1 when a signal ended the process
  int signal = 0;  // 0 when it exited

  bool ok() const { return code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// A started child. Any thread may use it. Unless it was detached, it does not outlive the object:
// the destructor kills a child that still runs, with its group if it leads one.
class Child {
 public:
  // Throws std::system_error when the program cannot be started.
  explicit Child(const Command& command);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // How it ended; nothing while it runs.
  std::optional<ExitStatus> poll();
  std::optional<ExitStatus> wait_for(Duration timeout);
  ExitStatus wait();

  // These do nothing once the end was seen, as the id may be another process's by then. The
  // second reaches the whole group of a child that leads one.
  void signal(int number);
  void signal_group(int number);

  // Terminates the group, and kills it when the child outlasts `grace`.
  ExitStatus stop(Duration grace);

  // Lets the child outlive this object.
  void detach();

 private:
  void send(pid_t target, int number);

  const pid_t pid_;
  const bool leads_group_;
  std::mutex mutex_;
  std::optional<ExitStatus> status_;
  bool detached_ = false;
};

struct Outcome {
  ExitStatus status;
  std::string output;
  std::string errors;
  bool timed_out = false;  // and so it was killed
};

// Runs a command to its end and captures what it writes. Throws as Child does.
Outcome run(Command command, Duration timeout);

// The same, for a command that `context` may cut short. When it runs out of time or the context
// ends, its group is stopped as `stop` does, with a grace of `STOP_GRACE`; an ended context's
// cause is then thrown.
inline constexpr Duration STOP_GRACE = 5s;
Outcome run(const Context& context, Command command, Duration timeout);

// Throws std::system_error, with the error that starting it would meet, unless `program` is a
// file that this process may run. For a program that another command starts, whose own failure
// to start it would come only once that command runs.
void check_runnable(const std::filesystem::path& program);

// The executable of that name on PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace qm::process
