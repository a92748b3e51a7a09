#pragma once
// Creating the file a session record goes to. Each system's part is in
// platform/<system>/record_file.cpp.

#include <cstdio>
#include <string>

namespace quillon::cli {

// The file opened for writing, created new; with `replace` a file that is
// there is emptied instead. Null with `error` set to the errno value that
// says why (EEXIST: the file is there).
std::FILE* CreateRecordFile(const std::string& path, bool replace, int& error);

}  // namespace quillon::cli
