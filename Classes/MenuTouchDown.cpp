// The touch-down menu.
#include "MenuTouchDown.h"

#include "base/log.h"

using namespace moor;

MenuTouchDown* MenuTouchDown::create(MenuItem* first, ...) {
    va_list args;
    va_start(args, first);
    MenuTouchDown* menu = createWithItems(first, args);
    va_end(args);
    return menu;
}

// A null first item gives an empty menu, and the rest of the list is then not read. Otherwise
// reading runs up to the terminating null, which the caller must supply.
MenuTouchDown* MenuTouchDown::createWithItems(MenuItem* first, va_list rest) {
    std::vector<MenuItem*> items;
    if (first) {
        items.push_back(first);
        while (MenuItem* item = va_arg(rest, MenuItem*)) items.push_back(item);
    }
    return createWithArray(items);
}

MenuTouchDown* MenuTouchDown::create() { return createWithArray({}); }

MenuTouchDown* MenuTouchDown::createWithArray(const std::vector<MenuItem*>& items) {
    return createAutoreleased<MenuTouchDown>(items);
}

MenuTouchDown::~MenuTouchDown() = default;

bool MenuTouchDown::initWithArray(const std::vector<MenuItem*>& items) {
    return Menu::initWithArray(items);
}

void MenuTouchDown::registerTouchListener() {
    // Not swallowing: the same touch reaches the scene's listener too.
    setSwallowsTouches(false);
    // The flag is set first, so it already holds when the base class registers the listener.
    Menu::registerTouchListener();
}

// Returning false when no item accepts the touch leaves the gesture unclaimed by this menu.
bool MenuTouchDown::onTouchBegan(Touch* touch, Event*) {
    MenuItem* item = acceptsTouch(touch);
    if (!item) return false;
    // The callback may hide, disable or remove this menu.
    RefPtr<MenuTouchDown> keep(this);
    // The item needs its own reference, as the callback may drop it from a menu that itself lives
    // on.
    RefPtr<MenuItem> keepItem(item);
    track(item);
    item->activate();
    return true;
}

void MenuTouchDown::onTouchMoved(Touch* touch, Event*) {
    // A wrong state is only logged; the touch is still followed.
    if (state_ != State::Tracking) logLine("[Menu ccTouchMoved] -- invalid state");
    followTouch(touch);
}

void MenuTouchDown::finishTouch(const char* invalidStateMessage) {
    if (state_ != State::Tracking) logLine(invalidStateMessage);
    stopTracking();
}

// Lifting the finger fires nothing, since the item was already activated on touch down. Cancelling
// ends the same way, with only the log text differing.
void MenuTouchDown::onTouchEnded(Touch*, Event*) {
    finishTouch("[Menu ccTouchEnded] -- invalid state");
}

void MenuTouchDown::onTouchCancelled(Touch*, Event*) {
    finishTouch("[Menu ccTouchCancelled] -- invalid state");
}
