// The gym's set-up: listeners, resets, the kept nodes, the effort bar and the first timers.
#include "Gym_View.h"

#include <string>

#include "AppGlobals.h"
#include "host/GoogleAnalytics.h"
#include "core/animation.h"
#include "core/director.h"
#include "platform/audio.h"

using namespace moor;

// Rows in creation order: later rows draw above earlier ones. The exercise strip and the
// two menus come between the first rows and the hints, the effort bar before its frame.
const NodeRow<Gym_View> Gym_View::kNodeRows[] = {
    {NODE_FIELD(Gym_View, bg_image), "gym-bg.png", {384, 512}},
    {NODE_FIELD(Gym_View, char_image), "char-1_311.png", {384, 580}, {0, 80}},
    // --- after the strip and the menus
    {NODE_FIELD(Gym_View, dumbbell_zone_left), "facebook.png", {100, 450}, {}, 0, NodeScale::Design, 2.25f, 90, 0, true},
    {NODE_FIELD(Gym_View, dumbbell_zone_right), "facebook.png", {650, 450}, {}, 0, NodeScale::Design, 2.25f, 90, 0, true},
    {NODE_FIELD(Gym_View, arrow_left), "arrow.png", {100, 250}, {}, 0, NodeScale::Design, 1, 180, 0, true},
    {NODE_FIELD(Gym_View, arrow_right), "arrow.png", {650, 250}, {}, 0, NodeScale::Design, 1, 180, 0, true},
    {NODE_FIELD(Gym_View, arrow_lift), "arrow.png", {100, 250}, {}, 0, NodeScale::Design, 1, 180, 0, true},
    {NODE_FIELD(Gym_View, arrow_middle), "arrow.png", {384, 812}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Gym_View, swipe_hint_left), "swipe.png", {120, 200}, {60, 130}, 0, NodeScale::Design, 0.85f, 0, 0, true},
    {NODE_FIELD(Gym_View, swipe_hint_right), "swipe.png", {620, 200}, {0, 120}, 0, NodeScale::Design, 0.85f, 0, 0, true},
    {NODE_FIELD(Gym_View, tap_hint), "tap.png", {115, 300}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Gym_View, pinch_hint_left), "pinch.png", {100, 450}, {}, 0, NodeScale::Design, 0.85f, 0, 0, true},
    {NODE_FIELD(Gym_View, pinch_hint_right), "pinch.png", {650, 450}, {}, 0, NodeScale::Design, 0.85f, 0, 0, true},
    {NODE_FIELD(Gym_View, button_left), "L.png", {115, 300}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Gym_View, button_right), "R.png", {650, 300}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Gym_View, skipping_image), "char_skipping-1_279.png", {384, 580}, {0, 50}, 0, NodeScale::Design, 1, 0, 0, true},
    // Far outside the window until an injury brings it in, above everything.
    {NODE_FIELD(Gym_View, ouch_image), "exercise_pain_1.png", {38400, 51200}, {}, 0, NodeScale::Design, 1, 0, 600},
    // --- after the effort bar
    {NODE_FIELD(Gym_View, bar_frame), "barnew.png", {125, 700}},
    {NODE_FIELD(Gym_View, danger_head), "dangerhead.png", {125, 850}},
    {NODE_FIELD(Gym_View, effort_head), "characterhead.png", {125, 450}},
    {NODE_FIELD(Gym_View, danger_marker), "pixel3.png", {125, 750}, {}, 0, NodeScale::Design, 1, 0, 0, true},
};

namespace {
constexpr std::size_t kFirstRows = 2;   // background and character
constexpr std::size_t kHintRows = 15;   // the zones to the injury picture
}  // namespace

Scene* Gym_View::scene() {
    Scene* scene = Scene::create();
    if (Gym_View* layer = create()) scene->addChild(layer, 0);
    return scene;
}

Gym_View::~Gym_View() {
    for (MenuItem* item : exercise_buttons) item->release();
}

std::vector<std::string> Gym_View::pictures() {
    std::vector<std::string> names;
    addRowPictures<Gym_View>(std::span(kNodeRows), names);
    for (int k = 1; k <= kExerciseCount; ++k) names.push_back(frameFileName("exercise_btn_%d.png", k));
    names.insert(names.end(), {"imgHome.png", soundPicture(), "barnew.png"});
    return names;
}

bool Gym_View::init() {
    if (!XTLayer::init()) return false;
    // Decoded on the workers while the build goes on; taken from the title's when it has them.
    RefPtr<TexturePrefetch> ahead(TexturePrefetch::create(pictures()));
    EventDispatcher& events = Director::instance().eventDispatcher();
    const ScaleFactors s = scaleFactors();

    GoogleAnalytics::sendScreen("Brindlemoor : Gym_View");

    key_listener = KeyboardListener::create();
    key_listener->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    events.addListenerWithSceneGraphPriority(key_listener, this);
    key_listener->setEnabled(false);
    scheduleOnce(&Gym_View::EnableKeyBack, 1.0f);

    touch_listener = TouchOneByOneListener::create();
    touch_listener->setSwallowTouches(false);
    touch_listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBeganGym(t, e); };
    touch_listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMovedGym(t, e); };
    touch_listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEndedGym(t, e); };
    events.addListenerWithSceneGraphPriority(touch_listener, this);

    // With key_listener on as well, the back key arrives twice after the first second.
    setKeypadEnabled(true);

    treadmill_ready = 0;
    appreciation_armed = true;
    dumbbell_left_crossed = dumbbell_right_crossed = 0;
    hurt_flags.fill(false);
    dumbel_pain = cycle_pain = punch_pain = 0;
    danger_count = 0;
    // An exercise left mid-way on an earlier visit must not answer taps before its intro;
    // exercise_pain stays for the hospital.
    exercise_tag = 0;

    audio().stopAllEffects();

    const std::span<const NodeRow<Gym_View>> rows(kNodeRows);
    buildNodes(this, rows.subspan(0, kFirstRows));

    for (int k = 1; k <= kExerciseCount; ++k) {
        const std::string picture = frameFileName("exercise_btn_%d.png", k);
        QorButtonImage* item =
            QorButtonImage::imageAdd(picture, picture, this, &Gym_View::func_exercise_animation);
        item->setTag(k);
        item->setScale(s.fx, s.fy);
        item->setName("exercise_button_" + std::to_string(k));
        item->retain();
        exercise_button[std::size_t(k)] = item;
        exercise_buttons.push_back(item);
    }
    scroller = QorScroll::create(exercise_buttons, 10, {100, 217}, SlideHorizontal);
    scroller->setName("scroller");
    scroller->setContentSize({1024, 500});
    addChild(scroller);

    const float lift = 3.0f * float(I5_Height);
    home_item = QorButtonImage::imageAdd("imgHome.png", "imgHome.png", this, &Gym_View::play_tap_sound);
    home_item->setName("home_item");
    Vec2 p = designPoint(50, 970);
    home_menu = QorButton::btnAdd(home_item, this, p.x, p.y + lift);
    home_menu->setName("home_menu");
    home_menu->setScale(s.f);

    sound_item = QorButtonImage::imageAdd("imgSoundOn.png", "imgSoundOn.png", this,
                                          &Gym_View::func_Sound_Action);
    sound_item->setName("sound_item");
    p = designPoint(150, 970);
    sound_menu = QorButton::btnAdd(sound_item, this, p.x, p.y + lift);
    sound_menu->setName("sound_menu");
    sound_menu->setScale(s.f);
    if (music == 1) audio().playEffect("other button.mp3");
    sound_item->setNormalImage(Sprite::create(soundPicture()));

    buildNodes(this, rows.subspan(kFirstRows, kHintRows));

    // Fills from the bottom up: the bar grows along y only, from its lower edge.
    Sprite* barPicture = Sprite::create("barnew.png");
    barPicture->setScale(s.fx, s.fy);
    effort_bar = ProgressTimer::create(barPicture);
    effort_bar->setName("effort_bar");
    effort_bar->setType(ProgressType::Bar);
    effort_bar->setMidpoint({1, 0});
    effort_bar->setBarChangeRate({0, 1});
    effort_bar->setPercentage(0);
    p = designPoint(125, 700);
    effort_bar->setPosition(p);
    effort_bar->setScale(s.fx, s.fy);
    addChild(effort_bar);

    buildNodes(this, rows.subspan(kFirstRows + kHintRows));

    scheduleOnce(&Gym_View::func_idle_animation, 0.1f);
    scheduleOnce(&Gym_View::func_title_sound, 1.0f);
    scheduleOnce(&Gym_View::func_Exercise_Button_Enable, 3.5f);

    setTouchEnabled(true);

    // Tall-screen adjustment: everything but the background squeezed towards the middle.
    setScaleY(0.8f);
    bg_image->setScaleY(1.25f);
    return true;
}
