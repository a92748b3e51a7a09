#pragma once
// One JSON object, written field by field on one line.

#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

class JsonObject {
 public:
  JsonObject& Add(std::string_view name, std::string_view text);
  JsonObject& Add(std::string_view name, const char* text) {
    return Add(name, std::string_view(text));
  }
  JsonObject& Add(std::string_view name, long long number);
  JsonObject& Add(std::string_view name, int number) {
    return Add(name, static_cast<long long>(number));
  }
  JsonObject& Add(std::string_view name, bool value);
  JsonObject& Add(std::string_view name, const JsonObject& object);
  JsonObject& Add(std::string_view name, const std::vector<JsonObject>& objects);
  JsonObject& Add(std::string_view name, const std::vector<std::string>& texts);
  JsonObject& AddNull(std::string_view name);

  // {"name":value,...}
  std::string Text() const;

 private:
  JsonObject& AddRaw(std::string_view name, const std::string& json);

  std::string fields_;
};

// A JSON string: quoted, with quotes, backslashes and control characters
// escaped.
std::string JsonString(std::string_view text);

}  // namespace quillon::cli
