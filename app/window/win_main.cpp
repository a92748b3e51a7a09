// The program's entry point: start the application object.

#include <windows.h>

#include "application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  quillon::window::Application* application = quillon::window::Application::Current();
  return application ? application->Run() : 0;
}
