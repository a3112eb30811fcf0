// Menus of touchable items: the menu layer, plain items and picture items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/ref.h"
#include "core/layer.h"
#include "core/node.h"

namespace moor {

class Sprite;

// A touchable node; the menu selects it under the finger and activates it.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(Callback callback = {}) {
        return createAutoreleased<MenuItem>(std::move(callback));
    }
    MenuItem();

    bool init() override { return init(Callback{}); }
    bool init(Callback callback);
    const char* typeName() const override { return "MenuItem"; }

    // Runs the callback with this item as sender, when enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

protected:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// An item showing a normal, a selected and an optional disabled picture. Its content
// size (and so its hit area) follows the normal picture.
class MenuItemImage : public MenuItem {
public:
    // Empty file names mean "no such picture".
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 Callback callback);
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, Callback callback);
    // From ready sprites (not yet parented); selected and disabled may be null.
    static MenuItemImage* createWithSprites(Sprite* normal, Sprite* selected, Sprite* disabled,
                                            Callback callback);

    bool init() override { return initWithSprites(nullptr, nullptr, nullptr, {}); }
    bool init(const std::string& normalFile, const std::string& selectedFile,
              const std::string& disabledFile, Callback callback);
    bool initWithSprites(Sprite* normal, Sprite* selected, Sprite* disabled, Callback callback);
    bool init(Sprite* normal, Sprite* selected, Sprite* disabled, Callback callback) {
        return initWithSprites(normal, selected, disabled, std::move(callback));
    }
    const char* typeName() const override { return "MenuItemImage"; }

    // Replacing a picture releases the old one; a new normal picture also sets the size.
    void setNormalImage(Sprite* image);
    void setSelectedImage(Sprite* image);
    void setDisabledImage(Sprite* image);
    Sprite* normalImage() const { return normal_; }
    Sprite* selectedImage() const { return selectedImage_; }
    Sprite* disabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool on) override;

private:
    // Swaps `slot` for `image` as a child; returns false when nothing changed.
    bool replaceImage(Sprite*& slot, Sprite* image);
    void updateImagesVisibility();

    Sprite* normal_ = nullptr;  // children of this item
    Sprite* selectedImage_ = nullptr;
    Sprite* disabled_ = nullptr;
};

// A window-sized layer of items, centred on the window: an item at (0, 0) sits at the
// window centre. One touch at a time selects the item under the finger and activates
// it on release.
class Menu : public Layer {
public:
    enum class State { Waiting, Tracking };

    static Menu* create() { return createWithArray({}); }
    template <class... Items>
    static Menu* create(MenuItem* first, Items*... rest) {
        return createWithArray(std::vector<MenuItem*>{first, rest...});
    }
    // The menu retains the items as children, so the caller's list may go first or last.
    static Menu* createWithArray(const std::vector<MenuItem*>& items) {
        return createAutoreleased<Menu>(items);
    }

    Menu() { touchMode_ = TouchMode::OneByOne; }

    bool init() override { return initWithArray({}); }
    bool init(const std::vector<MenuItem*>& items) { return initWithArray(items); }
    virtual bool initWithArray(const std::vector<MenuItem*>& items);
    const char* typeName() const override { return "Menu"; }

    // A disabled menu refuses new touches; a touch already tracked ends normally.
    virtual void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    State state() const { return state_; }
    MenuItem* selectedItem() const { return selectedItem_.get(); }

    // Row of items centred on the menu's origin, scaled widths plus `padding` between.
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(kDefaultPadding); }

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // A menu that leaves the scene mid-touch would otherwise never see that touch end.
    void onExit() override;

    static constexpr float kDefaultPadding = 5;

protected:
    // Subclasses whose listener must not swallow pass false (or override
    // registerTouchListener).
    explicit Menu(bool swallowsTouches) : Menu() { swallowsTouches_ = swallowsTouches; }

    // Called at the end of initWithArray: by default one one-by-one listener bound to the
    // touch handlers, swallowing when the swallow flag is on.
    virtual void registerTouchListener();

    // The enabled, visible item under the touch, top-most first; hit in the item's own
    // space against its content rectangle, edges included. A singular transform (scale 0
    // on the item or up its chain) never hits.
    MenuItem* itemForTouch(Touch* touch) const;
    // This menu and every ancestor are visible.
    bool isVisibleInTree() const;
    // Whether a new touch is taken: the item it would select, or null when the menu is
    // tracking another touch, disabled, hidden (itself or an ancestor) or no item is hit.
    MenuItem* acceptsTouch(Touch* touch) const;

    // The tracking steps every touch handler is made of. `track` selects `item` for the
    // touch; `followTouch` moves the selection to the item now under the finger (or none);
    // `stopTracking` unselects and hands back the item that was selected, if any.
    void track(MenuItem* item);
    void followTouch(Touch* touch);
    RefPtr<MenuItem> stopTracking();

    bool enabled_ = false;
    State state_ = State::Waiting;
    RefPtr<MenuItem> selectedItem_;  // held so an item removed mid-touch stays valid
};

}  // namespace moor
