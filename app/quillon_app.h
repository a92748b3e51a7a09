#pragma once
// The application: starts the common controls and runs the main dialog.

#include "app/window/application.h"

class CQuillonApp : public quillon::window::Application {
 public:
  CQuillonApp();

  BOOL InitInstance() override;
};
