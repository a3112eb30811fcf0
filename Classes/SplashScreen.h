// The splash: one full-window picture for one frame and half a second.
#pragma once

#include "core/layer.h"
#include "core/sprite.h"

class SplashScreen : public moor::Layer {
public:
    static moor::Scene* createScene();
    static SplashScreen* create() { return moor::createAutoreleased<SplashScreen>(); }
    const char* typeName() const override { return "SplashScreen"; }

    bool init() override;
    void CheckOBB(float dt);
    void RunMyScene(float dt);
    void PrefetchTitle(float dt);

private:
    moor::Sprite* splash = nullptr;
    // The title's pictures, decoded while the splash shows.
    moor::RefPtr<moor::TexturePrefetch> title_pictures;
};
