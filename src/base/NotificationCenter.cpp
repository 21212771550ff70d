/*
 * Keeps observers in a map by increasing id and calls those whose name matches, in the order they
 * registered. Each token holds a weak reference to the center and its id, and removes the entry
 * when destroyed or assigned over.
 */
#include "base/NotificationCenter.h"

#include <vector>

namespace zuroru::base {

NotificationCenter::Token::~Token() {
    // With no center to reach there is nothing to remove, so a token may outlive its center.
    if (auto* center = center_.get()) center->remove(id_);
}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        if (auto* center = center_.get()) center->remove(id_);
        center_ = std::move(other.center_);
        id_ = other.id_;
    }
    return *this;
}

NotificationCenter::NotificationCenter() : anchor_(this) {}

NotificationCenter::Token NotificationCenter::observe(const std::string& name, Observer observer) {
    Token token;
    token.center_ = anchor_.weak();
    token.id_ = next_++;
    observers_[token.id_] = {name, std::move(observer)};
    return token;
}

void NotificationCenter::post(const std::string& name) {
    // Copy first: an observer may add or remove observers while we deliver.
    std::vector<std::pair<uint64_t, Observer>> targets;
    for (auto& [id, entry] : observers_)
        if (entry.name == name) targets.emplace_back(id, entry.observer);
    // The id is looked up again so an observer removed earlier in this round is skipped; one added
    // meanwhile waits for the next post. Running the copy lets an observer remove itself.
    for (auto& [id, observer] : targets)
        if (observers_.count(id)) observer();
}

void NotificationCenter::remove(uint64_t id) {
    observers_.erase(id);
}

}  // namespace zuroru::base
