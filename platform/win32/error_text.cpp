/*
 * Turns a Win32 error code into "error N: text" in a fixed buffer, falling back to the bare number
 * when the system has no text for it.
 */
#include "platform/win32/error_text.h"

#include <cstdio>

namespace quillon {

ErrorText DescribeError(DWORD error) {
  char message[200];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, message, sizeof message, nullptr);
  // The system's texts end with a line break.
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) --length;
  // When FormatMessageA fails it returns 0, so the text is empty and only the number is printed.
  message[length] = '\0';

  ErrorText described;
  std::snprintf(described.data(), described.size(), length ? "error %lu: %s" : "error %lu",
                static_cast<unsigned long>(error), message);
  return described;
}

}  // namespace quillon
