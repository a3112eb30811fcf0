// The paged strip of exercise buttons: a draggable, flingable menu that snaps to its ends,
// whose buttons fire only when the finger did not travel far sideways.
#pragma once

#include <vector>

#include "core/layer.h"
#include "core/menu.h"

enum SlideDirection : int32_t { SlideVertical = 0, SlideHorizontal = 1 };

class QorScrollingMenu : public moor::Menu {
public:
    static QorScrollingMenu* createWithArray(const std::vector<moor::MenuItem*>& items);
    QorScrollingMenu() : moor::Menu(false) {}
    const char* typeName() const override { return "QorScrollingMenu"; }

    bool initWithArray(const std::vector<moor::MenuItem*>& items) override;

    bool onTouchBegan(moor::Touch* touch, moor::Event* event) override;
    void onTouchMoved(moor::Touch* touch, moor::Event* event) override;
    void onTouchEnded(moor::Touch* touch, moor::Event* event) override;
    void onTouchCancelled(moor::Touch* touch, moor::Event* event) override;

    // A release fires the item only within this sideways travel.
    static constexpr float kTapTravel = 30;

    moor::Vec2 touch_location;
    moor::Vec2 release_location;
    float start_x = 0, end_x = 0, last_move_x = 0;
};

class QorScroll : public moor::Layer {
public:
    static QorScroll* create(std::vector<moor::MenuItem*> items, int padding, moor::Vec2 position,
                             SlideDirection direction);
    using moor::Layer::init;
    bool init(std::vector<moor::MenuItem*> items, int padding, moor::Vec2 position,
              SlideDirection direction);
    const char* typeName() const override { return "QorScroll"; }

    void offScrolling(bool off) { scrolling_off = off; }
    void moveToNextPage();
    void moveToPreviousPage();

    bool onTouchBeganScroll(moor::Touch* touch, moor::Event* event);
    void onTouchMovedScroll(moor::Touch* touch, moor::Event* event);
    void onTouchEndedScroll(moor::Touch* touch, moor::Event* event);
    void onExit() override;

    // A release after a last step longer than this flings the strip by three steps.
    static constexpr float kFlingStep = 10;
    static constexpr float kSnapTime = 0.1f;
    static constexpr float kFlingTime = 0.2f;

    moor::Vec2 last_touch;
    moor::Vec2 origin;
    SlideDirection slide_direction = SlideVertical;
    QorScrollingMenu* menu = nullptr;
    float item_width = 0;
    float item_height = 0;
    float padding = 0;
    float item_count = 0;
    float first_page_x = 0;
    float band_low = 0, band_high = 0;
    bool touch_off = false;
    bool began_in_band = false;
    bool scrolling_off = false;
    moor::Vec2 last_delta;

private:
    bool inBand(float v, float halfWidth);
    float along(moor::Vec2 p) const { return slide_direction == SlideHorizontal ? p.x : p.y; }
    float across(moor::Vec2 p) const { return slide_direction == SlideHorizontal ? p.y : p.x; }
    float menuAlong() const;
    void setMenuAlong(float v);
    float windowAlong() const;
};
