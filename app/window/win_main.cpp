// The program's entry point: start the application object.

#include <windows.h>

#include "app/window/application.h"
#include "platform/win32/system_library.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Users start the program from wherever they saved it, where a planted
  // DLL may lie beside it: none is ever loaded from there.
  quillon::SearchSystemDirectoryOnly();
  quillon::window::Application* application = quillon::window::Application::Current();
  return application ? application->Run() : 0;
}
