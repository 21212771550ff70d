#pragma once
// The user's preferences: typed values under dotted keys. Safe to call from any thread.
// A value keeps its type: a boolean stays a boolean, data stays data, a dictionary stays a
// dictionary. Owners decide how a value of an unexpected type reads.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace zuroru::platform {

using Bytes = std::vector<uint8_t>;

// A dictionary value: a JSON object whose members are plain JSON values.
struct Dictionary {
    nlohmann::json object = nlohmann::json::object();
    bool operator==(const Dictionary&) const = default;
};

using PrefValue = std::variant<bool, int64_t, double, std::string, Bytes, Dictionary>;

class Preferences {
  public:
    virtual ~Preferences() = default;
    virtual std::optional<PrefValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, PrefValue value) = 0;
    virtual void remove(const std::string& key) = 0;

    bool has(const std::string& key) const { return value(key).has_value(); }
    // Typed reads: absent when the key is missing or holds another type.
    std::optional<bool> boolean(const std::string& key) const { return as<bool>(key); }
    std::optional<std::string> string(const std::string& key) const { return as<std::string>(key); }
    std::optional<Bytes> data(const std::string& key) const { return as<Bytes>(key); }
    std::optional<Dictionary> dictionary(const std::string& key) const {
        return as<Dictionary>(key);
    }

  private:
    template <class T>
    std::optional<T> as(const std::string& key) const {
        auto v = value(key);
        if (v && std::holds_alternative<T>(*v)) return std::get<T>(*v);
        return std::nullopt;
    }
};

}  // namespace zuroru::platform
