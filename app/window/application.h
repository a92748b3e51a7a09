#pragma once
// The application object: the program has exactly one, constructed during
// static initialisation and started by the program's entry point.

#include <windows.h>

namespace quillon::window {

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application object, or null when the program defines none.
  static Application* Current();

  // Runs the start-up; a dialog-based application does all its work inside
  // it and ends when it returns. The result is the process's exit code.
  int Run();

 protected:
  Application();
  virtual ~Application();

  // The base start-up registers for a restart after a crash or a hang when
  // the application asked for it. Subclasses run it from their own.
  virtual BOOL InitInstance();

  // Asks Windows to restart the program when it crashes or stops responding.
  void SupportRestart() { restartSupport_ = true; }

 private:
  bool restartSupport_ = false;
};

}  // namespace quillon::window
