/*
 * Builds JSON text by appending to strings. JsonString quotes and escapes one string. Each
 * JsonObject::Add turns its value into JSON text and hands it to AddRaw, which appends name:value
 * to fields_, with a comma before every field but the first. Text() only wraps fields_ in braces,
 * so it may be called at any time. Fields are never removed or checked for duplicate names.
 */
#include "cli/json_writer.h"

#include <cstdio>

namespace quillon::cli {

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  json += '"';
  return json;
}

JsonObject& JsonObject::AddRaw(std::string_view name, const std::string& json) {
  // The comma depends only on whether a field came before, so an object with no fields gives {}.
  if (!fields_.empty()) fields_ += ',';
  fields_ += JsonString(name);
  fields_ += ':';
  fields_ += json;
  return *this;
}

JsonObject& JsonObject::Add(std::string_view name, std::string_view text) {
  return AddRaw(name, JsonString(text));
}

JsonObject& JsonObject::Add(std::string_view name, long long number) {
  return AddRaw(name, std::to_string(number));
}

JsonObject& JsonObject::Add(std::string_view name, bool value) {
  return AddRaw(name, value ? "true" : "false");
}

JsonObject& JsonObject::Add(std::string_view name, const JsonObject& object) {
  return AddRaw(name, object.Text());
}

namespace {

template <typename Items, typename ToJson>
std::string Array(const Items& items, ToJson toJson) {
  std::string json = "[";
  for (const auto& item : items) {
    // json starts as "[", so a size above 1 means an item is already in; an empty vector gives [].
    if (json.size() > 1) json += ',';
    json += toJson(item);
  }
  json += ']';
  return json;
}

}  // namespace

JsonObject& JsonObject::Add(std::string_view name, const std::vector<JsonObject>& objects) {
  return AddRaw(name, Array(objects, [](const JsonObject& o) { return o.Text(); }));
}

JsonObject& JsonObject::Add(std::string_view name, const std::vector<std::string>& texts) {
  return AddRaw(name, Array(texts, [](const std::string& t) { return JsonString(t); }));
}

std::string JsonObject::Text() const {
  std::string text(1, '{');
  text += fields_;
  text += '}';
  return text;
}

JsonObject& JsonObject::AddNull(std::string_view name) { return AddRaw(name, "null"); }

}  // namespace quillon::cli
