// The paged exercise scroller and its menu.
#include "QorScrollview.h"

#include "QorImage.h"
#include "base/log.h"
#include "core/actions.h"
#include "core/director.h"
#include "core/ease.h"

using namespace moor;

// Scrolls a strip of menu items along one axis and tells taps from drags. QorScroll lays the strip
// out in init and listens to touches itself, while QorScrollingMenu tracks the item under the same
// finger; neither swallows touches, so both can follow one gesture. The scroller moves the menu
// node with the finger and on release snaps it to an end or flings it. Separately, the menu
// decides from the start, last-move and release x whether the tracked item fires.
QorScrollingMenu* QorScrollingMenu::createWithArray(const std::vector<MenuItem*>& items) {
    return createAutoreleased<QorScrollingMenu>(items);
}

bool QorScrollingMenu::initWithArray(const std::vector<MenuItem*>& items) {
    setSwallowsTouches(false);
    return Menu::initWithArray(items);
}

bool QorScrollingMenu::onTouchBegan(Touch* touch, Event*) {
    touch_location = touch->location();
    start_x = touch_location.x;
    MenuItem* item = acceptsTouch(touch);
    if (!item) return false;
    track(item);
    return true;
}

void QorScrollingMenu::onTouchMoved(Touch* touch, Event*) {
    if (state_ != State::Tracking) logLine("scrolling menu: touch moved while not tracking");
    touch_location = touch->location();
    last_move_x = touch_location.x;
    followTouch(touch);
}

void QorScrollingMenu::onTouchEnded(Touch* touch, Event*) {
    if (state_ != State::Tracking) logLine("scrolling menu: touch ended while not tracking");
    release_location = touch->location();
    end_x = release_location.x;
    // Activating an item can run a callback that tears the scene down, so the menu and the item
    // are both held until this handler returns.
    RefPtr<QorScrollingMenu> keep(this);
    RefPtr<MenuItem> item = stopTracking();
    if (!item) return;
    // Only x counts. From a start at 100 with the last move to its right, a release at 129 fires
    // and one at 130 does not; with the last move to its left, 71 fires and 70 does not.
    const float a = start_x, e = end_x, m = last_move_x;
    // The last move is kept between touches, so a touch without moves fires (e == a).
    const bool fires = (a < m && e - a < kTapTravel) || (m < a && (e == a || a - e < kTapTravel)) ||
                       m == a;
    if (fires) item->activate();
}

void QorScrollingMenu::onTouchCancelled(Touch*, Event*) {
    if (state_ != State::Tracking) logLine("scrolling menu: touch cancelled while not tracking");
    stopTracking();
}

QorScroll* QorScroll::create(std::vector<MenuItem*> items, int padding, Vec2 position,
                             SlideDirection direction) {
    return createAutoreleased<QorScroll>(std::move(items), padding, position, direction);
}

bool QorScroll::init(std::vector<MenuItem*> items, int paddingPoints, Vec2 position,
                     SlideDirection direction) {
    if (!Layer::init()) return false;
    last_touch = {};
    padding = float(paddingPoints);
    origin = position;
    slide_direction = direction;
    scrolling_off = false;

    const ScaleFactors s = scaleFactors();
    std::vector<MenuItem*> list;
    for (MenuItem* item : items) {
        if (!item) continue;
        // Each item overwrites the size, so the last one stands for them all and the strip's
        // length comes out right only for items of equal size.
        item_width = s.fx * (item->contentSize().width + 10);
        item_height = s.fy * item->contentSize().height;
        list.push_back(item);
    }
    item_count = float(list.size());
    menu = QorScrollingMenu::createWithArray(list);
    if (!menu) return false;
    menu->setName("menu");

    if (slide_direction == SlideHorizontal) {
        // Half the strip's length, and so the menu position that puts the strip's start at the
        // window's edge: five items of width 200 with padding 20 give 1100 / 2 = 550.
        first_page_x = (item_width * item_count + padding * item_count) / 2;
        menu->alignItemsHorizontallyWithPadding(padding);
        menu->setPosition(first_page_x, origin.y);
    } else {
        // A vertical strip stacks its items downwards from the top and drags along y.
        const float step = item_height + padding;
        // With a step of 100 and four items this is 200: the items sit at 150, 50, -50 and -150
        // around the menu, whose centre goes 200 below the window's top, so the strip's upper edge
        // meets it.
        first_page_x = (step * item_count) / 2;
        float y = first_page_x - step / 2;
        for (MenuItem* item : list) {
            item->setPosition(0, y);
            y -= step;
        }
        menu->setPosition(origin.x, Director::instance().winSize().height - first_page_x);
    }
    addChild(menu);

    auto* listener = TouchOneByOneListener::create();
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBeganScroll(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMovedScroll(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEndedScroll(t, e); };
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(listener, this);
    return true;
}

float QorScroll::menuAlong() const { return along(menu->position()); }

void QorScroll::setMenuAlong(float v) {
    if (slide_direction == SlideHorizontal) menu->setPositionX(v);
    else menu->setPositionY(v);
}

float QorScroll::windowAlong() const {
    const Size win = Director::instance().winSize();
    return slide_direction == SlideHorizontal ? win.width : win.height;
}

// Tests a cross-axis coordinate against a band centred on the strip's position, with both edges
// excluded.
bool QorScroll::inBand(float v, float halfWidth) {
    const float centre = across(origin);
    band_low = centre - halfWidth;
    band_high = centre + halfWidth;
    return band_low < v && v < band_high;
}

// The menu's lower limit, where the strip's far end meets the window's: with a window of 1000 and
// first_page_x 550 it is 450, so the strip spans -100 to 1000.
void QorScroll::moveToNextPage() {
    const float end = windowAlong() - first_page_x;
    const Vec2 to = slide_direction == SlideHorizontal ? Vec2{end, origin.y} : Vec2{origin.x, end};
    menu->runAction(MoveTo::create(kSnapTime, to));
}

void QorScroll::moveToPreviousPage() {
    const Vec2 to = slide_direction == SlideHorizontal ? Vec2{first_page_x, origin.y}
                                                       : Vec2{origin.x, first_page_x};
    menu->runAction(MoveTo::create(kSnapTime, to));
}

bool QorScroll::onTouchBeganScroll(Touch* touch, Event*) {
    const Vec2 location = touch->location();
    const float half = (slide_direction == SlideHorizontal ? item_height : item_width) / 2;
    // A touch outside the band is still claimed, so its release reaches the snap check, but this
    // flag keeps its moves from dragging the strip.
    began_in_band = inBand(across(location), half);
    last_touch = location;
    return true;
}

void QorScroll::onTouchMovedScroll(Touch* touch, Event*) {
    const Vec2 location = convertToNodeSpace(touch->location());
    last_delta = last_touch - location;
    if (touch_off || !began_in_band || scrolling_off) return;
    const float half = (slide_direction == SlideHorizontal ? item_height : item_width) / 2;
    // Outside the band last_touch stays put, so when the finger returns the strip catches up the
    // whole distance in one move.
    if (!inBand(across(location), half)) return;
    setMenuAlong(menuAlong() + along(location) - along(last_touch));
    last_touch = location;
}

void QorScroll::onTouchEndedScroll(Touch* touch, Event*) {
    if (!scrolling_off) {
        const Vec2 location = touch->location();
        const float full = slide_direction == SlideHorizontal ? item_height : item_width;
        // The release band is twice as wide as the one for starting and dragging: an item height
        // of 80 allows 80 to either side instead of 40.
        const bool releasedInBand = inBand(across(location), full);
        const float at = menuAlong();
        const float step = along(last_delta);
        // Past a limit the strip returns to it, and a fling is considered only between the limits.
        if (at > first_page_x) {
            moveToPreviousPage();
        } else if (at < windowAlong() - first_page_x) {
            moveToNextPage();
        } else if (releasedInBand && (step > kFlingStep || step < -kFlingStep)) {
            // last_delta is old minus new, so subtracting it carries on in the finger's direction:
            // a last step from 200 to 220 gives -20, and the strip runs 60 further.
            const Vec2 to = slide_direction == SlideHorizontal
                                ? Vec2{at - 3 * step, menu->position().y}
                                : Vec2{menu->position().x, at - 3 * step};
            menu->runAction(EaseBackOut::create(MoveTo::create(kFlingTime, to)));
        }
    }
    // Without this reset, a following touch that never moves could fling the strip by the old
    // step.
    last_delta = {};
    began_in_band = false;
}

void QorScroll::onExit() {
    // The listener's lambdas hold a bare this, so they must be gone before the layer can be
    // destroyed.
    Director::instance().eventDispatcher().removeListenersForNode(this);
    Layer::onExit();
}
