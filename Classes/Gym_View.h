// The gym's scene (for now the room with its home button back to the title).
#pragma once

#include "QorImage.h"
#include "XTLayer.h"

class Gym_View : public XTLayer {
public:
    static moor::Scene* scene();
    static Gym_View* create() { return moor::createAutoreleased<Gym_View>(); }
    const char* typeName() const override { return "Gym_View"; }

    bool init() override;
    void play_tap_sound(moor::Ref* sender);
    void func_Home_Action(float dt);
    void onKeyReleased(moor::KeyCode code, moor::Event* event) override;

private:
    QorImage* bg_image = nullptr;
    QorButtonImage* home_item = nullptr;
    QorButton* home_menu = nullptr;
};
