#include "tests/support/linux/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/linux/file_access.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The test's end and the program's end of a stream.
struct Ends {
  UniqueFd test;
  UniqueFd program;
};

Ends Pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// A terminal that passes bytes as they are, so that the test sees exactly
// what the program wrote; with flow control, Ctrl-S typed on it stops its
// output until Ctrl-Q.
Ends OpenTerminal(bool flowControl = false) {
  termios raw{};
  cfmakeraw(&raw);
  if (flowControl) {
    raw.c_iflag |= IXON;
    raw.c_cc[VSTOP] = 0x13;   // Ctrl-S
    raw.c_cc[VSTART] = 0x11;  // Ctrl-Q
  }
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  // The program gets the slave as a standard stream, nothing else.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {UniqueFd(master), UniqueFd(slave)};
}

}  // namespace

CliProcess::CliProcess(const std::string& program, const CliLaunch& launch) {
  Ends err = Pipe();
  Ends out = launch.terminalOutput ? OpenTerminal(launch.terminalFlowControl) : Pipe();

  std::vector<std::string> words{program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables(launch.environment);
  for (char** variable = environ; *variable; ++variable) variables.push_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // Opened before the fork: between fork and exec the child makes raw system
  // calls only. The preload library wraps open(), close() and the like
  // behind locks that another thread of this process may hold at the fork.
  Ends in = launch.terminalInput ? OpenTerminal()
                                 : Ends{{}, UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC))};
  const bool enforce = launch.permissionsEnforced;
  pid_ = fork();
  if (pid_ == 0) {
    syscall(SYS_dup2, in.program.get(), STDIN_FILENO);
    syscall(SYS_dup2, out.program.get(), STDOUT_FILENO);
    syscall(SYS_dup2, err.program.get(), STDERR_FILENO);
    if (enforce && !GiveUpPermissionOverride()) syscall(SYS_exit, kCouldNotEnforcePermissions);
    execve(argv[0], argv.data(), envp.data());
    syscall(SYS_exit, 127);
  }
  // The program's ends are closed here as they go out of scope.
  outFd_ = std::move(out.test);
  errFd_ = std::move(err.test);
  inFd_ = std::move(in.test);
  NonBlocking(outFd_.get());
  NonBlocking(errFd_.get());
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && status_ < 0 && !Exited()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void CliProcess::Drain() {
  char buffer[4096];
  for (const auto& [fd, text] : {std::pair{outFd_.get(), &out_}, std::pair{errFd_.get(), &err_}}) {
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;  // nothing more now, the end, or a closed terminal (EIO)
      text->append(buffer, static_cast<std::size_t>(got));
    }
  }
}

bool CliProcess::Exited() {
  if (status_ >= 0) return true;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  peakKilobytes_ = usage.ru_maxrss;
  return true;
}

CliResult CliProcess::Wait(EmulatedAdapter* adapter, std::chrono::milliseconds limit,
                           const std::function<void(CliProcess&)>& during) {
  const auto done = [&] {
    Drain();
    if (during) during(*this);
    return Exited();
  };
  if (adapter) {
    adapter->StepUntil(done, limit);
  } else {
    // Woken by output, or by the streams closing as the program ends.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pollfd streams[] = {{outFd_.get(), POLLIN, 0}, {errFd_.get(), POLLIN, 0}};
      poll(streams, 2, 10);
    }
  }
  Drain();
  return {status_, out_, err_, peakKilobytes_};
}

void CliProcess::Interrupt() { kill(pid_, SIGINT); }

void CliProcess::Type(const std::string& text) {
  if (!inFd_) return;
  [[maybe_unused]] const ssize_t written = write(inFd_.get(), text.data(), text.size());
}

void CliProcess::StopOutput() {
  [[maybe_unused]] const ssize_t written = write(outFd_.get(), "\x13", 1);
}

void CliProcess::ResumeOutput() {
  [[maybe_unused]] const ssize_t written = write(outFd_.get(), "\x11", 1);
}

CliResult RunCli(const std::string& program, const CliLaunch& launch, EmulatedAdapter* adapter) {
  CliProcess process(program, launch);
  return process.Wait(adapter, 60s);
}

}  // namespace quillon::test
