/*
 * Keeps what each app may be used for in one preferences dictionary, keyed by app. Nothing is
 * cached: each query reads the dictionary again, and parse turns an entry into a grant or rejects
 * it. Recording and revoking change a copy of the dictionary and write it back whole.
 */
#include "desktopapps/AppGrants.h"

namespace zuroru {

using nlohmann::json;
using platform::AppAccess;

namespace {

// A missing or non-boolean flag reads as false, so a damaged entry grants nothing.
bool flag(const json& entry, const char* name) {
    auto it = entry.find(name);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// An entry with only "use" set yields both rights; one with neither yields no grant, so list()
// leaves it out.
std::optional<AppGrants::Grant> parse(const std::string& app, const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    AppGrants::Grant g{app, flag(entry, "see"), flag(entry, "use"), "", ""};
    g.see = g.see || g.use;  // using an app includes seeing it
    if (auto n = entry.find("name"); n != entry.end() && n->is_string()) g.name = *n;
    if (auto t = entry.find("token"); t != entry.end() && t->is_string()) g.token = *t;
    if (!g.see) return std::nullopt;
    return g;
}

bool covers(const AppGrants::Grant& g, AppAccess access) {
    return access == AppAccess::see ? g.see : g.use;
}

}  // namespace

std::vector<AppGrants::Grant> AppGrants::list() const {
    std::vector<Grant> grants;
    auto stored = preferences_.dictionary(key);
    if (!stored || !stored->object.is_object()) return grants;
    for (auto it = stored->object.begin(); it != stored->object.end(); ++it)
        if (auto g = parse(it.key(), *it)) grants.push_back(*g);
    return grants;
}

bool AppGrants::allows(const std::string& app, AppAccess access) const {
    auto stored = preferences_.dictionary(key);
    // The contains test also protects the next line, as at() throws for a missing key.
    if (!stored || !stored->object.is_object() || !stored->object.contains(app)) return false;
    auto g = parse(app, stored->object.at(app));
    return g && covers(*g, access);
}

bool AppGrants::anyAllows(AppAccess access) const {
    for (const auto& g : list())
        if (covers(g, access)) return true;
    return false;
}

void AppGrants::record(const platform::ConsentQuestion& q, const std::string& token) {
    auto stored = preferences_.dictionary(key).value_or(platform::Dictionary{});
    if (!stored.object.is_object()) stored.object = json::object();
    // Asking to see an app that already has "use" keeps that right, but the name and token are
    // replaced. This must be read before the new entry is stored.
    const bool use = q.access == AppAccess::use || allows(q.app, AppAccess::use);
    stored.object[q.app] = {{"see", true}, {"use", use}, {"name", q.appName}, {"token", token}};
    preferences_.set(key, stored);
}

void AppGrants::revoke(const std::string& app) {
    auto stored = preferences_.dictionary(key);
    // Without an entry for the app, nothing is written.
    if (!stored || !stored->object.is_object() || !stored->object.contains(app)) return;
    stored->object.erase(app);
    preferences_.set(key, *stored);
}

}  // namespace zuroru
