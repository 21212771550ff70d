#pragma once
// A menu as data: what the toolkit glue shows, decided (and tested) in the logic.
#include <string>
#include <vector>

namespace zuroru {

struct MenuItem {
    enum class Kind { action, separator, header, info, submenu };
    Kind kind = Kind::action;
    std::string title;
    std::string action;    // what choosing it does, for the owner's dispatcher
    std::string argument;  // the represented object (an answer id, a preset id, ...)
    std::string toolTip;
    std::string key;   // accelerator in GTK's notation ("<Alt><Super>k"), shown beside the title
    std::string icon;  // a themed icon name
    bool checkable = false;
    bool checked = false;
    std::vector<MenuItem> submenu;

    static MenuItem make(Kind kind, std::string title) {
        MenuItem item;
        item.kind = kind;
        item.title = std::move(title);
        return item;
    }
    static MenuItem separator() { return make(Kind::separator, ""); }
    static MenuItem header(std::string title) { return make(Kind::header, std::move(title)); }
    static MenuItem info(std::string title) { return make(Kind::info, std::move(title)); }
    static MenuItem sub(std::string title, std::vector<MenuItem> items = {}) {
        MenuItem item = make(Kind::submenu, std::move(title));
        item.submenu = std::move(items);
        return item;
    }
    static MenuItem command(std::string title, std::string action, std::string argument = "") {
        MenuItem item = make(Kind::action, std::move(title));
        item.action = std::move(action);
        item.argument = std::move(argument);
        return item;
    }
    static MenuItem check(std::string title, std::string action, bool on) {
        MenuItem item = command(std::move(title), std::move(action));
        item.checkable = true;
        item.checked = on;
        return item;
    }
};

}  // namespace zuroru
