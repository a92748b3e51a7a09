#pragma once
// quillon-cli started as its own process, as a user or a script starts it:
// in the testbed of this process (the preload and UMOCKDEV_DIR are
// inherited), with its output caught, its input from nowhere or a
// terminal, and the emulated adapter kept going while it runs.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/unique_handle.h"
#include "tests/support/linux/emulated_adapter.h"

namespace quillon::test {

struct CliLaunch {
  std::vector<std::string> arguments;
  // A terminal for standard input (which the test can type on) and for
  // standard output; otherwise /dev/null and a pipe.
  bool terminalInput = false;
  bool terminalOutput = false;
  // The output terminal stops at Ctrl-S and goes on at Ctrl-Q, as a
  // terminal does by default.
  bool terminalFlowControl = false;
  // Started as root, it keeps no power to override file permissions.
  bool permissionsEnforced = false;
  // "NAME=value" entries added to this process's environment.
  std::vector<std::string> environment{};
};

struct CliResult {
  int status = -1;  // the exit status, or -1 when it did not end by itself
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the largest resident set the program had
};

// The status a program that could not give up its permission override
// exits with before it runs.
inline constexpr int kCouldNotEnforcePermissions = 125;

class CliProcess {
 public:
  CliProcess(const std::string& program, const CliLaunch& launch);
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  // Kills the program if it still runs.
  ~CliProcess();

  // Runs until the program ends or `limit` has passed, stepping the adapter
  // (if any) and calling `during` (if any) on every round.
  CliResult Wait(EmulatedAdapter* adapter, std::chrono::milliseconds limit,
                 const std::function<void(CliProcess&)>& during = {});

  void Interrupt();
  void Type(const std::string& text);
  // Ctrl-S and Ctrl-Q pressed on the output terminal (terminalFlowControl).
  void StopOutput();
  void ResumeOutput();
  bool Running() { return !Exited(); }
  // Output caught so far.
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  bool Exited();
  void Drain();

  pid_t pid_ = -1;
  UniqueFd outFd_;
  UniqueFd errFd_;
  UniqueFd inFd_;  // the input terminal's master, when there is one
  int status_ = -1;
  long peakKilobytes_ = 0;
  std::string out_;
  std::string err_;
};

// The program run to its end against the adapter (or none).
CliResult RunCli(const std::string& program, const CliLaunch& launch,
                 EmulatedAdapter* adapter = nullptr);

}  // namespace quillon::test
