// The title screen: logo, pedalling character, Play and the four icons.
#pragma once

#include "QorImage.h"
#include "SceneNodes.h"
#include "XTLayer.h"
#include "core/event.h"

class HelloWorld : public XTLayer {
public:
    static moor::Scene* scene();
    // The pictures its build loads, for decoding them ahead.
    static std::vector<std::string> pictures();
    static HelloWorld* create() { return moor::createAutoreleased<HelloWorld>(); }
    const char* typeName() const override { return "HelloWorld"; }

    bool init() override;

    // The scene's own single-touch listener.
    virtual bool onTouchBeganTitle(moor::Touch* touch, moor::Event* event);
    virtual void onTouchMovedTitle(moor::Touch* touch, moor::Event* event);
    virtual void onTouchEndedTitle(moor::Touch* touch, moor::Event* event);
    void onKeyReleased(moor::KeyCode code, moor::Event* event) override;

    void func_play1(moor::Ref* sender);
    void func_play_action(float dt);
    void title_sound(float dt);
    void idleFunction(float dt);
    void EnableKeyBack(float dt);
    void EnableTouch(float dt);
    void DisableTouch(float dt);
    void func_more_action();

    // Tag of the idle pulse, so a new pulse replaces the node's previous one.
    static constexpr int kIdlePulseTag = 3001;
    static constexpr const char* kShareImage = "Image_Save.png";

private:
    friend class TitleTestAccess;
    moor::Action* makeWobble() const;
    void runShare();

    // The kept sprites (HelloWorld.cpp); rows are built in tree order.
    static const NodeRow<HelloWorld> kNodeRows[];
    // Rows put in before the play button's menu; the rest go in after it.
    static constexpr std::size_t kRowsBeforePlay = 3;

    // The gym's pictures, decoded between the tap on Play and the gym's build.
    moor::RefPtr<moor::TexturePrefetch> gym_pictures;
    moor::Vec2 touch_point;
    QorImage* background = nullptr;
    QorImage* title_logo = nullptr;
    QorButtonImage* play_item = nullptr;
    QorButton* play_menu = nullptr;
    QorImage* runner = nullptr;
    QorImage* sound_icon = nullptr;
    QorImage* more_icon = nullptr;
    QorImage* share_icon = nullptr;
    QorImage* rate_icon = nullptr;
    moor::TouchOneByOneListener* touch_listener = nullptr;
    moor::KeyboardListener* key_listener = nullptr;
};
