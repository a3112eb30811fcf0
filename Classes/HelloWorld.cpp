// The title screen.
#include "HelloWorld.h"

#include <span>

#include "AppGlobals.h"
#include "GameLinks.h"
#include "host/GoogleAnalytics.h"
#include "Gym_View.h"
#include "RoundFade.h"
#include "base/log.h"
#include "base/random.h"
#include "core/animation.h"
#include "core/director.h"
#include "core/render_texture.h"
#include "core/texture.h"
#include "host/demoClass.h"
#include "platform/audio.h"
#include "platform/platform.h"

using namespace moor;

namespace {
// Builds the title screen, animates it and leads on to the gym. init sets up listeners, music and
// the nodes of the table, drops the logo and icons into place and starts the idle timer; after
// that, touches on the icons are matched by their bounds, while the play button has its own
// callback. Play loads the gym's pictures ahead and changes the scene half a second later. An
// action running on background serves as a lock that makes the logo ignore taps.
constexpr float kDropTime = 0.5f;
constexpr float kDropStartY = 1712;
constexpr float kRunnerFrameDelay = 0.1f;
constexpr const char* kRunnerPattern = "Cycling-Run_%d.png";

// One idle step: between 0.15 and 0.55 s, from a fresh 32-bit draw.
float idleStepSeconds() { return 0.15f + 0.4f * float(double(moor::random().next()) / 4294967295.0); }
}  // namespace

// The logo and the icons start above the window; init drops them in.
const NodeRow<HelloWorld> HelloWorld::kNodeRows[] = {
    // field, picture, design point, offset, lifts, scale, k, rotation, z, hidden, flipX, pick
    {NODE_FIELD(HelloWorld, background), "blue-bg.png", {384, 512}},
    {NODE_FIELD(HelloWorld, title_logo), "name.png", {413, kDropStartY}, {}, 0, NodeScale::Design, 0.95f},
    {NODE_FIELD(HelloWorld, runner), "char-1_90.png", {270, 426}, {}, -3, NodeScale::None, 1, 0, 0, false, true},
    {NODE_FIELD(HelloWorld, sound_icon), nullptr, {54, kDropStartY}, {}, 0, NodeScale::None, 1, 0, 0, false, false,
     soundPicture},
    {NODE_FIELD(HelloWorld, share_icon), "imgShareBtn.png", {54, kDropStartY}, {}, 0, NodeScale::None},
    {NODE_FIELD(HelloWorld, rate_icon), "imgRateUs.png", {706, kDropStartY}, {}, 0, NodeScale::None},
    {NODE_FIELD(HelloWorld, more_icon), "imgmoreApps.png", {706, kDropStartY}, {}, 0, NodeScale::None},
};

// Lists the pictures worth loading before the screen is built. The play button is not in the node
// table and the runner's animation starts with its own frame 0, so those two names are added by
// hand; a new picture used outside the table has to be added here as well.
std::vector<std::string> HelloWorld::pictures() {
    std::vector<std::string> names;
    addRowPictures<HelloWorld>(std::span(kNodeRows), names);
    names.insert(names.end(), {"play.png", frameFileName(kRunnerPattern, 0)});
    return names;
}

Scene* HelloWorld::scene() {
    Scene* scene = Scene::create();
    // If the layer cannot be created, the caller still gets a valid but empty scene.
    if (HelloWorld* layer = create()) scene->addChild(layer, 0);
    return scene;
}

// Returns a new action on each call: 0.4 s of wobbling and 3 s of rest, so a repeated round takes
// 3.4 s. It must stay a finite action such as a Sequence, because init casts it to
// FiniteTimeAction to repeat it.
Action* HelloWorld::makeWobble() const {
    const float f = scaleFactors().f;
    return Sequence::create(ScaleTo::create(0.1f, 1.3f * f, f), ScaleTo::create(0.1f, f, 1.3f * f),
                            ScaleTo::create(0.1f, 1.1f * f, f), ScaleTo::create(0.1f, f, 1.1f * f),
                            DelayTime::create(3.0f));
}

bool HelloWorld::init() {
    if (!XTLayer::init()) return false;
    // Decoded on the workers while the build goes on; taken from the splash's when it has them.
    RefPtr<TexturePrefetch> ahead(TexturePrefetch::create(pictures()));
    Director& director = Director::instance();
    EventDispatcher& events = director.eventDispatcher();

    GoogleAnalytics::sendScreen("Brindlemoor : HelloWorld");

    key_listener = KeyboardListener::create();
    key_listener->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    events.addListenerWithSceneGraphPriority(key_listener, this);
    // Back stays off for the first second, so a key released just as the screen opens does
    // nothing.
    key_listener->setEnabled(false);
    scheduleOnce(&HelloWorld::EnableKeyBack, 1.0f);

    touch_listener = TouchOneByOneListener::create();
    // Touches are passed on as well, so this listener does not keep them from the play button.
    touch_listener->setSwallowTouches(false);
    touch_listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBeganTitle(t, e); };
    touch_listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMovedTitle(t, e); };
    touch_listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEndedTitle(t, e); };
    events.addListenerWithSceneGraphPriority(touch_listener, this);

    // The counter lives outside the layer and so survives between visits: counts 1 and 2 pass, and
    // the third build resets it to 0 and makes the call.
    uiCounter.count += 1;
    if (uiCounter.count == 3) {
        uiCounter.count = 0;
        demoClass::show_chartboost();
    }

    audio().stopMusic();
    audio().playMusic("GYM Bg.mp3", true);

    const ScaleFactors s = scaleFactors();
    // A shift added to the landing heights of the logo and icons and subtracted from the play
    // button's, so both sides must use the same value.
    const float lift = 3.0f * float(I5_Height);
    auto at = [&](float x, float y) { return designPoint(x, y); };
    // Moves a node from its start above the window to its design point with a bounce, in kDropTime
    // seconds.
    auto dropTo = [&](QorImage* node, float x, float y) {
        const Vec2 p = at(x, y);
        node->applyAction(EaseBounceOut::create(MoveTo::create(kDropTime, {p.x, p.y + lift})));
    };

    // The table is built in two parts with the play button between them; this makes sure that at
    // least one row is left for the second part.
    static_assert(sizeof(kNodeRows) / sizeof(kNodeRows[0]) > kRowsBeforePlay);
    const std::span<const NodeRow<HelloWorld>> rows(kNodeRows);
    buildNodes(this, rows.first(kRowsBeforePlay));
    // Does nothing visible: while it runs, onTouchBeganTitle ignores the logo, so taps in the
    // first second have no effect there.
    background->applyAction(DelayTime::create(1.0f));
    {
        const Vec2 to = at(413, 881);
        // The wobble starts from a callback after the drop, so the logo has landed before it
        // begins, and then repeats until a tap stops it.
        title_logo->applyAction(Sequence::create(
            EaseBounceOut::create(MoveTo::create(kDropTime, {to.x, to.y + lift})),
            CallFuncN::create([this](Node* logo) {
                logo->runAction(RepeatForever::create(static_cast<FiniteTimeAction*>(makeWobble())));
            })));
    }
    // Pictures 0 to 70 at 0.1 s each give a running cycle of 7.1 s.
    runner->applyAction(RepeatForever::create(Animate::create(
        Animation::createWithFilePattern(kRunnerPattern, 0, 70, kRunnerFrameDelay))));

    play_item = QorButtonImage::imageAdd("play.png", "play.png", this, &HelloWorld::func_play1);
    play_item->setName("play_item");
    const Vec2 p = at(514, 273);
    play_menu = QorButton::btnAdd(play_item, this, p.x, p.y - lift);
    play_menu->setName("play_menu");
    play_menu->setScale(s.fx, s.fy);

    buildNodes(this, rows.subspan(kRowsBeforePlay));
    dropTo(sound_icon, 54, 964);
    dropTo(share_icon, 54, 741);
    dropTo(rate_icon, 706, 964);
    dropTo(more_icon, 706, 856);

    // First run 5 s after the build, then every 3 s.
    schedule(&HelloWorld::idleFunction, 3.0f, Node::kRepeatForever, 5.0f);

    setTouchEnabled(true);
    scheduleOnce(&HelloWorld::title_sound, 1.0f);

    // The layer is squeezed to 0.8 of its height and the background stretched by 1.25; as 0.8 *
    // 1.25 = 1, the background still has its full height while the other nodes are flattened.
    setScaleY(0.8f);
    background->setScaleY(1.25f);
    return true;
}

void HelloWorld::title_sound(float) { audio().playEffect("Brindlemoor.mp3"); }

// Gives each icon and the play button its own random rhythm, so they do not pulse in step. A cycle
// of shrinking to 0.95 and growing back lasts 0.3 to 1.1 s and is replaced with a new rhythm at
// the next call.
void HelloWorld::idleFunction(float) {
    for (Node* node : {static_cast<Node*>(sound_icon), static_cast<Node*>(more_icon),
                       static_cast<Node*>(rate_icon), static_cast<Node*>(share_icon),
                       static_cast<Node*>(play_item)}) {
        const float down = idleStepSeconds();
        const float up = idleStepSeconds();
        // One pulse per node: the earlier one is replaced, so pulses never pile up.
        node->stopAllActionsByTag(kIdlePulseTag);
        Action* pulse = RepeatForever::create(
            Sequence::create(ScaleTo::create(down, 0.95f), ScaleTo::create(up, 1.0f)));
        pulse->setTag(kIdlePulseTag);
        node->runAction(pulse);
    }
}

void HelloWorld::EnableKeyBack(float) { key_listener->setEnabled(true); }
void HelloWorld::EnableTouch(float) { touch_listener->setEnabled(true); }
void HelloWorld::DisableTouch(float) { touch_listener->setEnabled(false); }

// Acts when the finger goes down, not when it is lifted. The checks are independent of each other,
// and the touch is claimed whether or not it hit something.
bool HelloWorld::onTouchBeganTitle(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());

    if (title_logo->boundingBox().containsPoint(touch_point) &&
        background->numberOfRunningActions() == 0) {
        // Locks the logo for 3 s, so repeated taps do not stack its sounds.
        background->runAction(DelayTime::create(3.0f));
        audio().playEffect("Brindlemoor.mp3");
        audio().playEffect("other button.mp3");
        // The endless wobble from init has to stop first, since both would set the logo's scale.
        title_logo->stopAllActions();
        title_logo->runAction(makeWobble());
    }
    if (rate_icon->boundingBox().containsPoint(touch_point)) {
        audio().playEffect("other button.mp3");
        rate_icon->stopAllActions();
        rate_icon->runAction(makeWobble());
        platform().openLink(gamelinks::kStorePage);
    }
    if (more_icon->boundingBox().containsPoint(touch_point)) func_more_action();
    if (sound_icon->boundingBox().containsPoint(touch_point)) {
        TapEffectHelpr(sound_icon);
        // The click only when switching off, before the volumes go to 0.
        if (music == 1) audio().playEffect("other button.mp3");
        // toggleSound changes the setting and returns the picture for the new state, so one call
        // does both.
        sound_icon->imageChange(toggleSound());
    }
    if (share_icon->boundingBox().containsPoint(touch_point)) runShare();
    return true;
}

void HelloWorld::onTouchMovedTitle(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
}

void HelloWorld::onTouchEndedTitle(Touch* touch, Event*) {
    touch_point = convertToNodeSpace(touch->location());
}

void HelloWorld::func_more_action() {
    audio().playEffect("other button.mp3");
    more_icon->stopAllActions();
    more_icon->runAction(makeWobble());
    platform().openLink(gamelinks::kMakerAppsPage);
}

// Takes a picture of this screen without its buttons and offers it for sharing. The work is done
// within this call, so touches are blocked and the icons hidden first, and the icons are shown
// again at the end whether or not the file was written.
void HelloWorld::runShare() {
    const float f = scaleFactors().f;
    TapSound();
    // The same lock as for a tap on the logo: the logo does not answer for 2 s.
    background->runAction(DelayTime::create(2.0f));
    TapEffectHelpr(share_icon);

    // Keeps a second tap from starting another share. The older EnableTouch is cancelled before
    // the new one is set, so the full 0.5 s applies.
    touch_listener->setEnabled(false);
    unschedule(&HelloWorld::EnableTouch);
    scheduleOnce(&HelloWorld::EnableTouch, 0.5f);

    TapSound();
    share_icon->runAction(Sequence::create(ScaleTo::create(0.2f, 1.1f * f), ScaleTo::create(0.2f, f)));

    // The caches are emptied before the 768 by 1024 target is created, which frees memory for it.
    textureCache().removeAllTextures();
    textureCache().removeUnusedTextures();

    RenderTexture* shot = RenderTexture::create(768, 1024);
    shot->setPosition(384, 512);
    Node* icons[] = {share_icon, sound_icon, play_item, more_icon, rate_icon};
    // Hidden just for the drawing below, which happens between begin and end, so that the buttons
    // are missing from the shared picture.
    for (Node* n : icons) n->setVisible(false);
    shot->begin();
    shot->visit(this);
    shot->end();
    // Saved synchronously through a temporary name; the host is asked to share only a
    // picture that was really written.
    std::string error;
    if (shot->saveToFile(kShareImage, PngChannels::Rgb, &error)) {
        demoClass::Open_Share_Sheet();
    } else {
        logLine("share: the screenshot was not saved, so nothing is shared: " + error);
    }
    for (Node* n : {static_cast<Node*>(share_icon), static_cast<Node*>(sound_icon),
                    static_cast<Node*>(rate_icon), static_cast<Node*>(more_icon),
                    static_cast<Node*>(play_item)})
        n->setVisible(true);
}

void HelloWorld::onKeyReleased(KeyCode code, Event*) {
    if (code == KeyCode::Back) demoClass::getInstance();
}

// Starts loading the gym's pictures and then waits 0.5 s, which gives the loading a head start and
// lets the tap be heard.
void HelloWorld::func_play1(Ref*) {
    audio().playEffect("other button.mp3");
    // Created once: a second tap before the scene changes keeps using the same prefetch.
    if (!gym_pictures) {
        // The fade's mask is drawn before the gym is: a window-sized picture.
        std::vector<std::string> names = Gym_View::pictures();
        names.push_back(RoundFade::kMaskPicture);
        gym_pictures = TexturePrefetch::create(names);
    }
    scheduleOnce(&HelloWorld::func_play_action, 0.5f);
}

void HelloWorld::func_play_action(float) {
    // Cuts off title sounds still playing, so they do not run on into the gym.
    audio().stopAllEffects();
    // The gym's scene is built in full here, before the half-second fade to it begins.
    Director::instance().replaceScene(RoundFade::create(0.5f, Gym_View::scene()));
}
