#include "menus/ExportedStatusMenu.h"
#include "core/NotificationNames.h"

#include "base/MainQueue.h"
#include "menus/HotKeyCenter.h"
#include "menus/LoginItem.h"

namespace zuroru {

ExportedStatusMenu::ExportedStatusMenu(Services services, Show show)
    : s_(services), show_(std::move(show)) {
    // Observers run just before a change: the rebuild waits for the change to be made.
    stateObserver_ = s_.state.observe([this] { changed(); });
    authObserver_ = s_.notifications.observe(veskAuthChanged, [this] { changed(); });
    sessionObserver_ = s_.notifications.observe(veskSessionChanged, [this] { changed(); });
    grantsObserver_ = s_.notifications.observe(veskDesktopAppGrantsChanged, [this] { changed(); });
    s_.hotKeys.onChange = [this] { changed(); };
    s_.loginItem.onChange = [this] { changed(); };
    show_(s_.controller.items());
}

ExportedStatusMenu::~ExportedStatusMenu() {
    s_.hotKeys.onChange = nullptr;
    s_.loginItem.onChange = nullptr;
}

void ExportedStatusMenu::aboutToShow() {
    show_(s_.controller.menuNeedsUpdate());
}

void ExportedStatusMenu::activate(const MenuItem& item) {
    // A choice may change what the menu shows without telling anyone (the input mode).
    changed();
    s_.controller.activate(item);
}

void ExportedStatusMenu::changed() {
    if (std::exchange(pending_, true)) return;
    auto weak = anchor_.weak();
    s_.mainQueue.post([weak] {
        ExportedStatusMenu* self = weak.get();
        if (!self) return;
        self->pending_ = false;
        self->show_(self->s_.controller.items());
    });
}

}  // namespace zuroru
