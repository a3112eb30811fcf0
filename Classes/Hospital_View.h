// The hospital's scene (for now the treatment room with its home button back to the title).
#pragma once

#include "QorImage.h"
#include "XTLayer.h"

class Hospital_View : public XTLayer {
public:
    static moor::Scene* scene();
    static Hospital_View* create() { return moor::createAutoreleased<Hospital_View>(); }
    const char* typeName() const override { return "Hospital_View"; }

    bool init() override;
    void play_tap_sound(moor::Ref* sender);
    void func_Home_Action(float dt);
    void onKeyReleased(moor::KeyCode code, moor::Event* event) override;

private:
    QorImage* bg_image = nullptr;
    QorButtonImage* home_item = nullptr;
    QorButton* home_menu = nullptr;
};
