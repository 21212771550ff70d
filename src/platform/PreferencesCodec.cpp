/*
 * Turns typed preference values into JSON text and back without losing their types. serialize
 * wraps each value through encode into a one-member envelope; parse hands each envelope to decode
 * and sorts the outcomes into values, unknown types and problems. One bad entry costs only itself
 * in either direction, whereas text that is no JSON object fails as a whole. No state is kept
 * between calls.
 */
#include "platform/PreferencesCodec.h"

#include <cmath>
#include <limits>

#include "base/Base64.h"

namespace zuroru::platform {
namespace {

using nlohmann::json;

json encodeData(const Bytes& bytes) {
    return base::base64Encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> decodeData(const std::string& text) {
    auto raw = base::base64Decode(text);
    if (!raw) return std::nullopt;
    return Bytes(raw->begin(), raw->end());
}

json encodeDouble(double d) {
    // The library would write NaN and the infinities as null, which decodeDouble refuses, so they
    // travel as strings: minus infinity becomes {"double": "-inf"}.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return d;
}

std::optional<double> decodeDouble(const json& j) {
    // An integer passes as well: {"double": 3} reads as 3.0.
    if (j.is_number()) return j.get<double>();
    if (!j.is_string()) return std::nullopt;
    const auto& s = j.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

PreferencesCodec::Entry malformed(std::string why) {
    PreferencesCodec::Entry e;
    e.problem = std::move(why);
    return e;
}

PreferencesCodec::Entry wellFormed(PrefValue value) {
    PreferencesCodec::Entry e;
    e.value = std::move(value);
    return e;
}

}  // namespace

// The alternative held, not the look of the value, names the envelope: int64_t 1 gives {"int": 1},
// double 1.0 gives {"double": 1.0}.
json PreferencesCodec::encode(const PrefValue& value) {
    struct Visitor {
        json operator()(bool b) const { return {{"bool", b}}; }
        json operator()(int64_t i) const { return {{"int", i}}; }
        json operator()(double d) const { return {{"double", encodeDouble(d)}}; }
        json operator()(const std::string& s) const { return {{"string", s}}; }
        json operator()(const Bytes& b) const { return {{"data", encodeData(b)}}; }
        json operator()(const Dictionary& d) const { return {{"dict", d.object}}; }
    };
    return std::visit(Visitor{}, value);
}

PreferencesCodec::Entry PreferencesCodec::decode(const json& envelope) {
    if (!envelope.is_object() || envelope.size() != 1)
        return malformed("not an envelope of one typed value");
    // The key through the object's own iterator: the one of items() lives only as long as
    // the statement that made it.
    const auto member = envelope.begin();
    const std::string& type = member.key();
    const json& payload = member.value();
    if (type == "bool") {
        if (!payload.is_boolean()) return malformed("\"bool\" holds no boolean");
        return wellFormed(payload.get<bool>());
    }
    if (type == "int") {
        // The parser stores non-negative integers as unsigned, and get<int64_t> would wrap those
        // above the signed maximum: 9223372036854775808 would come back negative. So the range is
        // tested before the conversion.
        if (payload.is_number_unsigned() &&
            payload.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return malformed("\"int\" out of range");
        // A number written with a fraction, even 3.0, is a float to the library and is refused
        // here.
        if (!payload.is_number_integer()) return malformed("\"int\" holds no integer");
        return wellFormed(payload.get<int64_t>());
    }
    if (type == "double") {
        auto d = decodeDouble(payload);
        if (!d) return malformed("\"double\" holds no number");
        return wellFormed(*d);
    }
    if (type == "string") {
        if (!payload.is_string()) return malformed("\"string\" holds no string");
        return wellFormed(payload.get<std::string>());
    }
    if (type == "data") {
        std::optional<Bytes> bytes;
        if (payload.is_string()) bytes = decodeData(payload.get_ref<const std::string&>());
        if (!bytes) return malformed("\"data\" holds no Base64 text");
        return wellFormed(std::move(*bytes));
    }
    if (type == "dict") {
        if (!payload.is_object()) return malformed("\"dict\" holds no object");
        return wellFormed(Dictionary{payload});
    }
    // Reached only by a name outside the six above; a known name with a bad payload has already
    // returned as malformed.
    Entry unknown;
    unknown.unknownType = true;
    return unknown;
}

std::optional<PreferencesCodec::Document> PreferencesCodec::parse(std::string_view text,
                                                                  std::string* error) {
    // With exceptions off, a syntax error yields a discarded value, so broken text ends as "not
    // JSON" and [1] as "not a JSON object".
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object()) {
        if (error) *error = root.is_discarded() ? "not JSON" : "not a JSON object";
        return std::nullopt;
    }
    Document doc;
    for (auto& [key, envelope] : root.items()) {
        Entry entry = decode(envelope);
        if (entry.value)
            doc.values.emplace(key, std::move(*entry.value));
        else if (entry.unknownType)
            doc.unknown.emplace(key, envelope);
        else
            doc.problems.push_back(key + ": " + entry.problem);
    }
    return doc;
}

std::string PreferencesCodec::serialize(const std::map<std::string, PrefValue>& values,
                                        const std::map<std::string, json>& unknown,
                                        std::vector<std::string>* unwritable) {
    json root = json::object();
    auto add = [&](const std::string& key, json envelope) {
        // dump throws on text that is not UTF-8. Trying each entry alone names the culprit and
        // keeps it out of root, where it would make the final dump throw and lose every entry.
        try {
            (void)json(key).dump();  // keys and values must both be UTF-8
            (void)envelope.dump();
            root[key] = std::move(envelope);
        } catch (const json::exception&) {
            if (unwritable) unwritable->push_back(key);
        }
    };
    // When a key has both, the value wins and the kept envelope is dropped.
    for (const auto& [key, envelope] : unknown)
        if (!values.count(key)) add(key, envelope);
    for (const auto& [key, value] : values) add(key, encode(value));
    return root.dump(2) + "\n";
}

}  // namespace zuroru::platform
