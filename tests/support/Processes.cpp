/*
 * Reads /proc afresh on each call to find a process's descendants, its place and its memory.
 * Nothing is locked, so a process may end between two reads, and the functions treat a file that
 * cannot be read as a process that is gone. treeMemoryByName() builds on descendants() and adds up
 * what memoryOf() reads for each process.
 */
#include "support/Processes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zuroru {

namespace testsupport {

std::set<pid_t> descendants(pid_t root) {
    // Parent to child, gathered in one pass over /proc; the walk below then needs no further
    // reads.
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only the process folders ("self" and "thread-self" are links to this one).
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // Searching from the last ')' keeps odd names harmless: "42 (a) b) S 7" leaves " S 7", so
        // the parent is 7.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state != 'Z') children.emplace(parent, std::stoi(name));
    }
    std::set<pid_t> found;
    std::vector<pid_t> next{root};
    while (!next.empty()) {
        pid_t p = next.back();
        next.pop_back();
        // A process is queued only when first found, so the walk ends even if entries read at
        // different moments form a loop. `root` itself is not put in at the start.
        for (auto [it, end] = children.equal_range(p); it != end; ++it)
            if (found.insert(it->second).second) next.push_back(it->second);
    }
    return found;
}

bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    // The state letter follows ") ", two characters after the parenthesis.
    return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

namespace {

// With an empty key, returns the first line whole; otherwise what follows "key:", leading
// whitespace included, which the callers' number parsing skips.
std::optional<std::string> procField(pid_t pid, const std::string& file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (key.empty())
            return line;
        else if (line.rfind(key + ":", 0) == 0)
            return line.substr(key.size() + 1);
    return std::nullopt;
}

}  // namespace

std::optional<ProcessPlace> placeOf(pid_t pid) {
    auto name = procField(pid, "comm", "");
    auto parent = procField(pid, "status", "PPid");
    auto nspid = procField(pid, "status", "NSpid");
    if (!name || !parent || !nspid) return std::nullopt;
    // The parent may have ended since, or lie outside this namespace (PPid 0); its name is then
    // empty.
    ProcessPlace place{*name, procField(std::stoi(*parent), "comm", "").value_or(""), 0};
    std::istringstream ids(*nspid);  // one id per namespace, the machine's first
    // "NSpid: 4321 7" counts 2, one sandbox deep.
    for (std::string id; ids >> id;) ++place.pidNamespaces;
    return place;
}

Memory& Memory::operator+=(const Memory& other) {
    pss += other.pss;
    anon += other.anon;
    shmem += other.shmem;
    return *this;
}

namespace {

Memory memoryOf(pid_t pid) {
    Memory m;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        auto field = [&](const char* name, int64_t& into) {
            // The colon keeps "Pss" from also matching "Pss_Anon:" lines; stoll stops before the
            // "kB" unit.
            const std::string prefix = std::string(name) + ":";
            if (line.rfind(prefix, 0) == 0) into = std::stoll(line.substr(prefix.size()));
        };
        field("Pss", m.pss);
        field("Pss_Anon", m.anon);
        field("Pss_Shmem", m.shmem);
    }
    return m;  // all 0 when it ended meanwhile
}

}  // namespace

std::map<std::string, Memory> treeMemoryByName(pid_t root) {
    std::map<std::string, Memory> byName;
    auto add = [&](pid_t pid) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        byName[name] += memoryOf(pid);
    };
    // Added separately because descendants() leaves the root out.
    add(root);
    for (pid_t pid : descendants(root)) add(pid);
    return byName;
}

Memory total(const std::map<std::string, Memory>& byName) {
    Memory sum;
    for (const auto& [name, memory] : byName) sum += memory;
    return sum;
}

}  // namespace testsupport

}  // namespace zuroru
