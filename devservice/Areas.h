#pragma once
// API areas register themselves: a file defines an install function and, at namespace scope,
//   const bool registered = devservice::registerArea("chat jobs", &install);
// so adding an area is adding a file. Areas are installed in name order.
#include <string>
#include <vector>

namespace devservice {

class Service;

struct Area {
    std::string name;
    void (*install)(Service&);
};

bool registerArea(std::string name, void (*install)(Service&));
std::vector<Area> areas();  // sorted by name

}  // namespace devservice
