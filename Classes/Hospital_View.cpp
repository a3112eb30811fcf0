// The hospital's scene: the room and the trip home.
#include "Hospital_View.h"

#include "AppGlobals.h"
#include "host/GoogleAnalytics.h"
#include "HelloWorld.h"
#include "platform/audio.h"

using namespace moor;

Scene* Hospital_View::scene() {
    Scene* scene = Scene::create();
    if (Hospital_View* layer = create()) scene->addChild(layer, 0);
    return scene;
}

bool Hospital_View::init() {
    if (!XTLayer::init()) return false;
    GoogleAnalytics::sendScreen("Brindlemoor : Hospital_View");
    const ScaleFactors s = scaleFactors();
    const Vec2 centre = designPoint(384, 512);
    bg_image = QorImage::imageAdd(this, "hospital_bg_ipad.png", centre.x, centre.y);
    bg_image->setName("bg_image");
    bg_image->setScale(s.fx, s.fy);

    home_item = QorButtonImage::imageAdd("imgHome.png", "imgHome.png", this, &Hospital_View::play_tap_sound);
    home_item->setName("home_item");
    const Vec2 p = designPoint(50, 970);
    home_menu = QorButton::btnAdd(home_item, this, p.x, p.y + 3.0f * float(I5_Height));
    home_menu->setName("home_menu");
    home_menu->setScale(s.f);
    setKeypadEnabled(true);
    setScaleY(0.8f);
    bg_image->setScaleY(1.25f);
    return true;
}

void Hospital_View::play_tap_sound(Ref*) {
    audio().playEffect("other button.mp3");
    scheduleOnce(&Hospital_View::func_Home_Action, 0.2f);
}

void Hospital_View::func_Home_Action(float) {
    audio().stopAllEffects();
    audio().playEffect("other button.mp3");
    QorNavigation::presentView(HelloWorld::scene(), QorTransition::Fade, 1.0f);
}

void Hospital_View::onKeyReleased(KeyCode code, Event*) {
    if (code != KeyCode::Back) return;
    audio().stopAllEffects();
    QorNavigation::presentView(HelloWorld::scene());
}
