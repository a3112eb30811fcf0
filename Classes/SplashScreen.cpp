// The splash scene.
#include "SplashScreen.h"

#include "HelloWorld.h"
#include "QorImage.h"
#include "core/director.h"
#include "core/texture.h"

using namespace moor;

// Shows one picture scaled to the window, then replaces itself with the title scene. The first
// scheduled tick starts two timers: one begins decoding the title's pictures on the next frame,
// the other switches scenes half a second later. The prefetch is held in a member so that it
// outlives the callback that starts it.
Scene* SplashScreen::createScene() {
    Scene* scene = Scene::create();
    if (SplashScreen* layer = create()) scene->addChild(layer, 0);
    return scene;
}

bool SplashScreen::init() {
    if (!Layer::init()) return false;
    const Size win = Director::instance().winSize();
    const ScaleFactors s = scaleFactors();
    splash = Sprite::create("Splash.png");
    splash->setName("splash");
    splash->setPosition(win.width / 2, win.height / 2);
    splash->setScaleX(s.fx);
    splash->setScaleY(s.fy);
    addChild(splash);
    schedule(&SplashScreen::CheckOBB, 0);
    return true;
}

void SplashScreen::CheckOBB(float) {
    // An interval of 0 ticks every frame, so without this each frame would queue the switch again.
    unschedule(&SplashScreen::CheckOBB);
    scheduleOnce(&SplashScreen::RunMyScene, 0.5f);
    // From the next frame, so that the decoding never delays the first frame drawn.
    scheduleOnce(&SplashScreen::PrefetchTitle, 0);
}

void SplashScreen::PrefetchTitle(float) { title_pictures = TexturePrefetch::create(HelloWorld::pictures()); }

void SplashScreen::RunMyScene(float) { Director::instance().replaceScene(HelloWorld::scene()); }
