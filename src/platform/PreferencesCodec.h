#pragma once
// The preferences file format: a JSON object of key -> envelope, one envelope per value so
// that each type reads back as itself:
//   {"bool": true}  {"int": 3}  {"double": 1.5}  {"string": "x"}  {"data": "<Base64>"}
//   {"dict": {...}}
// Doubles that JSON cannot hold are written as {"double": "nan" | "inf" | "-inf"}.
// An envelope whose single member names a type this build does not know is kept verbatim so a
// newer build's values survive a rewrite by an older one.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Preferences.h"

namespace zuroru::platform {

class PreferencesCodec {
  public:
    // The envelope of one value.
    static nlohmann::json encode(const PrefValue& value);

    struct Entry {
        std::optional<PrefValue> value;  // set when the envelope is a known, well-formed type
        bool unknownType = false;        // a single-member envelope of a type not known here
        std::string problem;             // why the envelope is malformed (empty when it is not)
    };
    static Entry decode(const nlohmann::json& envelope);

    struct Document {
        std::map<std::string, PrefValue> values;
        std::map<std::string, nlohmann::json> unknown;  // kept verbatim
        std::vector<std::string> problems;  // one line per malformed entry, naming its key
    };
    // Parses the file text. Returns nothing when the text is not a JSON object at all (the
    // whole file is unreadable); malformed entries are listed in `problems` and left out.
    static std::optional<Document> parse(std::string_view text, std::string* error = nullptr);

    // The file text. Entries that cannot be written (text that is not UTF-8) are left out
    // and named in `unwritable`.
    static std::string serialize(const std::map<std::string, PrefValue>& values,
                                 const std::map<std::string, nlohmann::json>& unknown,
                                 std::vector<std::string>* unwritable = nullptr);
};

}  // namespace zuroru::platform
