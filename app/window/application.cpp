#include "app/window/application.h"

namespace quillon::window {
namespace {
// Constant-initialised, so it is null before any constructor runs.
Application* current = nullptr;
}  // namespace

Application::Application() { current = this; }

Application::~Application() { current = nullptr; }

Application* Application::Current() { return current; }

int Application::Run() {
  // The start-up's result only says whether a message loop should follow
  // it; a dialog-based application has none, so it ends here either way.
  InitInstance();
  return 0;
}

BOOL Application::InitInstance() {
  if (restartSupport_) {
    // No command line for the restarted program: it starts as a user would.
    RegisterApplicationRestart(nullptr, 0);
  }
  return TRUE;
}

}  // namespace quillon::window
