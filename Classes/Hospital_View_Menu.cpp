// The hospital's ways out and its sound switch: home, the back key, the out-of-view title
// and settings items, the sound button.
#include "Classes/AppGlobals.h"
#include "HelloWorld.h"
#include "Hospital_View.h"
#include "RoundFade.h"
#include "core/director.h"

using namespace moor;

// The tap is answered at once with a sound, and leaving is put off by 0.2 s, when the scheduler
// calls func_Home_Action.
void Hospital_View::play_tap_sound(Ref*) {
    audio().playEffect("other button.mp3");
    scheduleOnce(&Hospital_View::func_Home_Action, 0.2f);
}

void Hospital_View::func_Home_Action(float) {
    audio().pauseEffect(xray_sound_id);
    // Loops (spray, hot pack, x-ray) must not outlive the room on the title.
    audio().stopAllEffects();
    // Played after stopAllEffects, which would cut it off if the two were swapped.
    audio().playEffect("other button.mp3");
    const float m = scaleFactors().f;
    // Squashed and stretched about the base scale m for 0.4 s; the last step brings both axes back
    // to m. With m = 2 the widest step is 2.2 by 2.
    home_item->runAction(
        Sequence::create(ScaleTo::create(0.1f, 1.1f * m, m), ScaleTo::create(0.1f, m, 1.1f * m),
                         ScaleTo::create(0.1f, 1.1f * m, m), ScaleTo::create(0.1f, m, m)));
    Director::instance().replaceScene(RoundFade::create(1.0f, HelloWorld::scene()));
}

void Hospital_View::onKeyReleased(KeyCode code, Event*) {
    if (code != KeyCode::Back) return;
    // Shut off first, so that a second release within the next second does not present the title
    // twice; EnableKeyBack follows after 1 s.
    DisableKeyBack();
    scheduleOnce(&Hospital_View::EnableKeyBack, 1.0f);
    audio().stopAllEffects();
    QorNavigation::presentView(HelloWorld::scene());
}

void Hospital_View::method_one(Ref*) {
    // The item, the touches and both key paths are switched off before the title is presented, so
    // no second way out can start meanwhile.
    title_item->setEnabled(false);
    audio().stopAllEffects();
    audio().playEffect("other button.mp3");
    setTouchEnabled(false);
    setKeypadEnabled(false);
    // The back key comes through the scene's own listener, not the layer's keypad.
    DisableKeyBack();
    QorNavigation::presentView(HelloWorld::scene());
}

void Hospital_View::func_Sound_Action(Ref*) {
    // Before the switch, so turning the sound off is still heard.
    audio().playEffect("other button.mp3");
    sound_menu->stopAllActions();
    sound_item->runAction(
        Sequence::create(ScaleTo::create(0.1f, 1.1f, 1.0f), ScaleTo::create(0.1f, 1.0f, 0.8f)));
    // toggleSound does the switch and its result names the picture to show, so it is called just
    // once per tap.
    sound_item->setNormalImage(Sprite::create(toggleSound()));
}

void Hospital_View::func_Setting_Action(Ref*) {
    audio().playEffect("other button.mp3");
    func_Setting_Button_Disable();
    home_menu->stopAllActions();
    sound_menu->stopAllActions();
    // 1 means both buttons are hidden up at y = 850. Opening drops home to 730 in 0.2 s and sound
    // to 610 in 0.4 s, with Show first because closing ended in Hide.
    if (settings_closed == 1) {
        home_item->stopAllActions();
        home_menu->runAction(Sequence::create(
            Show::create(), EaseBackOut::create(MoveTo::create(0.2f, designPoint(620, 730)))));
        sound_item->stopAllActions();
        sound_menu->runAction(Sequence::create(
            Show::create(), EaseBackOut::create(MoveTo::create(0.4f, designPoint(620, 610)))));
        home_menu->setRotation(0);
        sound_menu->setRotation(0);
        settings_closed = 0;
        scheduleOnce(&Hospital_View::func_Setting_Button_Enable, 1.0f);
    } else {
        home_menu->setRotation(0);
        sound_menu->setRotation(0);
        home_menu->stopAllActions();
        home_item->stopAllActions();
        home_menu->runAction(
            Sequence::create(EaseBackIn::create(MoveTo::create(0.5f, designPoint(620, 850))),
                             DelayTime::create(0.1f), Hide::create()));
        sound_item->stopAllActions();
        // Sound starts 0.2 s after home and is hidden at 0.92 s, home at 0.6 s. Hide stands last,
        // or the climb would not be seen.
        sound_menu->runAction(
            Sequence::create(DelayTime::create(0.2f),
                             EaseBackIn::create(MoveTo::create(0.62f, designPoint(620, 850))),
                             DelayTime::create(0.1f), Hide::create()));
        settings_closed = 1;
    }
}
