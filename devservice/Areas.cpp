#include "Areas.h"

#include <algorithm>

namespace devservice {

// A function-local list, so registrations from other files' static initialisers never run
// before it exists.
static std::vector<Area>& registry() {
    static std::vector<Area> list;
    return list;
}

bool registerArea(std::string name, void (*install)(Service&)) {
    registry().push_back({std::move(name), install});
    return true;
}

std::vector<Area> areas() {
    std::vector<Area> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Area& a, const Area& b) { return a.name < b.name; });
    return sorted;
}

}  // namespace devservice
