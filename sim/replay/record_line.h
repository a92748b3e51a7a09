#pragma once
// One line of a session record that quillon-cli update --record writes: a
// JSON object whose values are strings, whole numbers, true, false or null.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillon::sim {

using RecordValue = std::variant<std::nullptr_t, bool, long long, std::string>;
using RecordLine = std::map<std::string, RecordValue, std::less<>>;

// Nothing, with `error` set to what is wrong, for anything else: another
// JSON value, a nested one, a name given twice, text after the object.
std::optional<RecordLine> ParseRecordLine(std::string_view text, std::string& error);

// `text` in quotes, as a JSON string: an error that quotes a text of the
// record stays one line, whatever the text holds.
std::string RecordString(std::string_view text);

}  // namespace quillon::sim
