// quillon-console-driver: runs a program on a console of its own making, as
// a user at a Windows console runs it, and acts on what that console shows:
// it reads the screen buffer, presses Ctrl-C and talks to the simulated
// adapter, step by step in the order given.
//   quillon-console-driver [step]... -- <program> [argument]...
// Steps:
//   --until TEXT              wait until the screen shows TEXT
//   --until-sim REQUEST=ANSWER
//                             wait until the simulated adapter answers REQUEST
//                             with ANSWER
//   --sim REQUEST             ask the simulated adapter; it must answer "ok"
//   --show                    print the screen as it is now
//   --ctrl-c                  Ctrl-C, to every program on the console
// Then it waits for the program to end, prints the screen and
// "exit status: N". A screen is printed as its rows without their trailing
// blanks, the blank rows at its end left out, then a line "--".
// Exit code: 0 the program ended; 1 a step failed or a wait ran out (what
// failed and the screen on standard error); 2 bad usage.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "tests/e2e/sim_control.h"

namespace {

using quillon::UniqueFile;
using quillon::UniqueProcess;
using quillon::UniqueThread;

// Every wait ends at this bound, the tests' own.
constexpr DWORD kWaitMs = 60'000;
constexpr DWORD kPollMs = 20;
constexpr COORD kScreenSize{160, 100};

struct Step {
  std::string name;
  std::string value;
};

HANDLE g_out = INVALID_HANDLE_VALUE;
HANDLE g_err = INVALID_HANDLE_VALUE;

void Write(HANDLE stream, std::string_view text) {
  DWORD written = 0;
  WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The console's whole screen buffer.
std::string Screen() {
  const UniqueFile screen(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!screen || !GetConsoleScreenBufferInfo(screen.get(), &info)) return "(no screen buffer)\n";
  std::string text, blankRows;
  std::vector<char> row(static_cast<std::size_t>(info.dwSize.X));
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterA(screen.get(), row.data(), static_cast<DWORD>(row.size()),
                                     COORD{0, y}, &read))
      break;
    std::string line(row.data(), read);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) {
      blankRows += '\n';
      continue;
    }
    text += blankRows + line + '\n';
    blankRows.clear();
  }
  return text + "--\n";
}

bool Fail(const std::string& what) {
  Write(g_err, "quillon-console-driver: " + what + "; the screen:\n" + Screen());
  return false;
}

// Polls `done` until it holds or the wait runs out.
template <typename Done>
bool Await(const std::string& what, Done done) {
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  while (!done()) {
    if (GetTickCount64() >= end)
      return Fail("waited " + std::to_string(kWaitMs / 1000) + " s for " + what);
    Sleep(kPollMs);
  }
  return true;
}

bool Run(const Step& step) {
  if (step.name == "--until")
    return Await("the screen to show \"" + step.value + "\"",
                 [&] { return Screen().find(step.value) != std::string::npos; });
  if (step.name == "--until-sim") {
    const std::size_t equals = step.value.find('=');
    const std::string request = step.value.substr(0, equals);
    const std::string answer = equals == std::string::npos ? "" : step.value.substr(equals + 1);
    return Await("the simulated adapter to answer \"" + request + "\" with \"" + answer + "\"",
                 [&] { return quillon::rig::AskSimulator(request) == answer; });
  }
  if (step.name == "--sim") {
    const auto answer = quillon::rig::AskSimulator(step.value);
    return answer == "ok" || Fail("the simulated adapter answered \"" + step.value + "\" with \"" +
                                  answer.value_or("nothing") + "\"");
  }
  if (step.name == "--show") {
    Write(g_out, Screen());
    return true;
  }
  // --ctrl-c: process group 0 is every process on this console.
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ||
         Fail("GenerateConsoleCtrlEvent failed with error " + std::to_string(GetLastError()));
}

// This driver stays on its console through every Ctrl-C it sends.
BOOL WINAPI KeepRunning(DWORD) { return TRUE; }

UniqueFile OpenConsoleForChild(const char* name) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return UniqueFile(CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                nullptr));
}

std::string CommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
  }
  return line;
}

int Usage() {
  Write(g_err,
        "usage: quillon-console-driver [--until TEXT | --until-sim REQUEST=ANSWER | --sim REQUEST"
        " | --show | --ctrl-c]... -- <program> [argument]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The results go where this driver's own output went, not to its console.
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);
  g_err = GetStdHandle(STD_ERROR_HANDLE);

  std::vector<Step> steps;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    }
    if (argument == "--show" || argument == "--ctrl-c") {
      steps.push_back({std::string(argument), ""});
    } else if ((argument == "--until" || argument == "--until-sim" || argument == "--sim") &&
               i + 1 < argc) {
      steps.push_back({std::string(argument), argv[++i]});
    } else {
      return Usage();
    }
  }
  if (program.empty()) return Usage();

  FreeConsole();
  if (!AllocConsole()) {
    Write(g_err, "quillon-console-driver: AllocConsole failed with error " +
                     std::to_string(GetLastError()) + "\n");
    return 1;
  }
  SetConsoleCtrlHandler(KeepRunning, TRUE);
  // Wide enough that no line the tool prints wraps.
  const UniqueFile screen(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  SetConsoleScreenBufferSize(screen.get(), kScreenSize);

  // The program's three streams are the console, as when it is started from
  // a command prompt.
  const UniqueFile input = OpenConsoleForChild("CONIN$");
  const UniqueFile output = OpenConsoleForChild("CONOUT$");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  PROCESS_INFORMATION started{};
  std::string commandLine = CommandLine(program);
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    Write(g_err, "quillon-console-driver: cannot start " + commandLine + ": error " +
                     std::to_string(GetLastError()) + "\n");
    return 1;
  }
  const UniqueProcess process(started.hProcess);
  const UniqueThread thread(started.hThread);

  for (const Step& step : steps) {
    if (!Run(step)) {
      TerminateProcess(process.get(), 1);
      return 1;
    }
  }
  if (WaitForSingleObject(process.get(), kWaitMs) != WAIT_OBJECT_0) {
    Fail("waited " + std::to_string(kWaitMs / 1000) + " s for the program to end");
    TerminateProcess(process.get(), 1);
    return 1;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.get(), &status);
  Write(g_out, Screen() + "exit status: " + std::to_string(status) + "\n");
  return 0;
}
