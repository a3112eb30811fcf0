// Menus: item selection under one finger, activation on release, picture items.
#include "core/menu.h"

#include <cassert>

#include "core/director.h"
#include "core/sprite.h"

namespace moor {

// --- MenuItem ------------------------------------------------------------------

MenuItem::MenuItem() {
    setAnchorPoint({0.5f, 0.5f});
    // With cascading on, a tint or fade set on the item also reaches its child pictures.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

bool MenuItem::init(Callback callback) {
    if (!Node::init()) return false;
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this item (or its menu) from the tree.
    RefPtr<MenuItem> keep(this);
    Callback callback = callback_;  // and may replace its own callback
    // Running the copy keeps the function object alive even if setCallback() assigns over
    // callback_ during the call.
    callback(this);
}

void MenuItem::selected() { selected_ = true; }

void MenuItem::unselected() { selected_ = false; }

// --- MenuItemImage ---------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     Callback callback) {
    return createAutoreleased<MenuItemImage>(normalFile, selectedFile, std::string{},
                                             std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, Callback callback) {
    return createAutoreleased<MenuItemImage>(normalFile, selectedFile, disabledFile,
                                             std::move(callback));
}

MenuItemImage* MenuItemImage::createWithSprites(Sprite* normal, Sprite* selected, Sprite* disabled,
                                                Callback callback) {
    return createAutoreleased<MenuItemImage>(normal, selected, disabled, std::move(callback));
}

bool MenuItemImage::init(const std::string& normalFile, const std::string& selectedFile,
                         const std::string& disabledFile, Callback callback) {
    auto load = [](const std::string& file) -> Sprite* {
        return file.empty() ? nullptr : Sprite::create(file);
    };
    return initWithSprites(load(normalFile), load(selectedFile), load(disabledFile),
                           std::move(callback));
}

bool MenuItemImage::initWithSprites(Sprite* normal, Sprite* selected, Sprite* disabled,
                                    Callback callback) {
    if (!MenuItem::init(std::move(callback))) return false;
    // A null picture equals the still empty slot, so its setter changes nothing.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// The slots are plain pointers; the child link is what keeps a picture alive. A null image just
// empties the slot. The return value tells the setters whether visibility has to be worked out
// again.
bool MenuItemImage::replaceImage(Sprite*& slot, Sprite* image) {
    if (slot == image) return false;
    if (image) {
        assert(image->parent() == nullptr && "a picture can belong to one item only");
        addChild(image);
        // Anchor and position at zero put the picture's corner on the item's origin, so an
        // unscaled normal picture covers exactly the item's content rectangle.
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
    }
    // Removing the child releases the old picture.
    if (slot) removeChild(slot, true);
    slot = image;
    return true;
}

void MenuItemImage::setNormalImage(Sprite* image) {
    if (!replaceImage(normal_, image)) return;
    // Only the normal picture sets the size, so a larger selected picture does not widen the touch
    // area.
    setContentSize(normal_ ? normal_->contentSize() : Size{});
    updateImagesVisibility();
}

void MenuItemImage::setSelectedImage(Sprite* image) {
    if (replaceImage(selectedImage_, image)) updateImagesVisibility();
}

void MenuItemImage::setDisabledImage(Sprite* image) {
    if (replaceImage(disabled_, image)) updateImagesVisibility();
}

void MenuItemImage::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemImage::setEnabled(bool on) {
    MenuItem::setEnabled(on);
    updateImagesVisibility();
}

void MenuItemImage::updateImagesVisibility() {
    // Without a selected or disabled picture the normal one stands in.
    const bool showDisabled = !enabled_ && disabled_;
    // Disabling an item keeps selected_ as it is but hides the selected picture; enabling it again
    // while still selected brings that picture back.
    const bool showSelected = enabled_ && selected_ && selectedImage_;
    if (normal_) normal_->setVisible(!showDisabled && !showSelected);
    if (selectedImage_) selectedImage_->setVisible(showSelected);
    if (disabled_) disabled_->setVisible(showDisabled);
}

// --- Menu ----------------------------------------------------------------------

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    enabled_ = true;
    const Size win = Director::instance().winSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(win);
    // In an 800x600 window this is (400, 300), the point where an item at (0, 0) lands. The menu's
    // own rectangle is then off the window's, which does not matter to touches: itemForTouch()
    // tests the items' rectangles, not the menu's.
    setPosition(win.width / 2, win.height / 2);
    int z = 0;
    for (MenuItem* item : items) {
        assert(item && "null menu item");
        // An item's z is its index in the list, so later items lie above earlier ones and are hit
        // first.
        if (item) addChild(item, z);
        ++z;
    }
    selectedItem_.reset();
    state_ = State::Waiting;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    registerTouchListener();
    return true;
}

void Menu::registerTouchListener() {
    // Mode before switch, so the listener is built once in the right mode rather than built and
    // then rebuilt.
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
}

bool Menu::isVisibleInTree() const {
    // isVisible() is asked of every node up to the root, because hiding an ancestor does not
    // change this node's own flag.
    for (const Node* n = this; n; n = n->parent())
        if (!n->isVisible()) return false;
    return true;
}

MenuItem* Menu::itemForTouch(Touch* touch) const {
    const Vec2 world = touch->location();
    const std::vector<Node*>& kids = children();
    // children() is sorted by z and then arrival, so walking it backwards meets the top-most item
    // first. Children that are not menu items are passed over.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local;
        if (!item->convertToNodeSpace(world, local)) continue;
        // Node space starts at the content's corner whatever the anchor: a 100x40 item is hit for
        // local x from 0 to 100 and y from 0 to 40.
        const Size s = item->contentSize();
        if (Rect{0, 0, s.width, s.height}.containsPoint(local)) return item;
    }
    return nullptr;
}

MenuItem* Menu::acceptsTouch(Touch* touch) const {
    if (state_ != State::Waiting || !enabled_ || !isVisibleInTree()) return nullptr;
    return itemForTouch(touch);
}

// The item must not be null. The state changes before selected() runs, so an override already sees
// the menu tracking.
void Menu::track(MenuItem* item) {
    state_ = State::Tracking;
    selectedItem_ = item;
    item->selected();
}

void Menu::followTouch(Touch* touch) {
    MenuItem* item = itemForTouch(touch);
    if (item == selectedItem_.get()) return;
    if (selectedItem_) selectedItem_->unselected();
    // The item may be null when the finger slides off. The state stays Tracking, so sliding back
    // onto an item selects it again.
    selectedItem_ = item;
    if (item) item->selected();
}

RefPtr<MenuItem> Menu::stopTracking() {
    // Selection and state are cleared before unselected() runs, so an override sees a waiting
    // menu. The local reference keeps the item alive for the caller.
    RefPtr<MenuItem> item = std::move(selectedItem_);
    selectedItem_.reset();
    state_ = State::Waiting;
    if (item) item->unselected();
    return item;
}

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/) {
    MenuItem* item = acceptsTouch(touch);
    if (!item) return false;
    track(item);
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/) {
    if (state_ == State::Tracking) followTouch(touch);
}

void Menu::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {
    if (state_ != State::Tracking) return;
    // The item's callback may remove, hide or disable this menu.
    RefPtr<Menu> keep(this);
    // Tracking ends before the callback runs, so the callback finds the menu ready for a new
    // touch. The release point is not tested again: the selection left by the last began or moved
    // event decides, and with none nothing is activated.
    if (RefPtr<MenuItem> item = stopTracking()) item->activate();
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {
    if (state_ == State::Tracking) stopTracking();
}

void Menu::onExit() {
    // Before the base call, so the item's unselected() runs while the menu still counts as
    // running. Nothing is activated.
    if (state_ == State::Tracking) stopTracking();
    Layer::onExit();
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    const std::vector<Node*>& kids = children();
    // Starting at minus one padding cancels the surplus one the loop adds. Widths 100 and 60 with
    // padding 5 give -5 + 105 + 65 = 165, so x starts at -82.5 and the items are placed at -32.5
    // and 52.5.
    float width = -padding;
    for (const Node* child : kids) width += child->contentSize().width * child->scaleX() + padding;
    float x = -width / 2;
    for (Node* child : kids) {
        const float w = child->contentSize().width * child->scaleX();
        // Adding half the width assumes a centred anchor, which the MenuItem constructor sets. Any
        // earlier y is overwritten with 0.
        child->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

}  // namespace moor
