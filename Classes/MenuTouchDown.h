// A menu that fires its item when the finger goes down and lets the touch through, so
// the scene's own listener can drag what the callback put under the finger.
#pragma once

#include <cstdarg>
#include <vector>

#include "core/menu.h"

class MenuTouchDown : public moor::Menu {
public:
    // A null-terminated list of items.
    static MenuTouchDown* create(moor::MenuItem* first, ...);
    static MenuTouchDown* createWithItems(moor::MenuItem* first, va_list rest);
    static MenuTouchDown* create();
    static MenuTouchDown* createWithArray(const std::vector<moor::MenuItem*>& items);

    MenuTouchDown() : moor::Menu(false) {}
    ~MenuTouchDown() override;
    const char* typeName() const override { return "MenuTouchDown"; }

    bool initWithArray(const std::vector<moor::MenuItem*>& items) override;

    bool onTouchBegan(moor::Touch* touch, moor::Event* event) override;
    void onTouchMoved(moor::Touch* touch, moor::Event* event) override;
    void onTouchEnded(moor::Touch* touch, moor::Event* event) override;
    void onTouchCancelled(moor::Touch* touch, moor::Event* event) override;

protected:
    void registerTouchListener() override;

private:
    void finishTouch(const char* invalidStateMessage);
};
