// The hospital's set-up: listeners, the wounds of the injury, the shelf and its tools, the
// hidden tool sprites and markers, the schedules; and the scene's small switches.
#include "Hospital_View.h"
#include "RoundFade.h"

#include <span>

#include "Classes/AppGlobals.h"
#include "HelloWorld.h"
#include "core/director.h"
#include "host/GoogleAnalytics.h"

using namespace moor;

namespace {
// Table rows use this one value for both x and y, while park() sends a node to kParkX and kParkY.
constexpr float kPark = Hospital_View::kParkX;
}  // namespace

// The wounds of all three injuries, parked and hidden; init shows the injury's own.
const NodeRow<Hospital_View> Hospital_View::kWoundRows[] = {
    {NODE_FIELD(Hospital_View, arm_pain_left), "char-1_pain1.png", {35700, 40700}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Hospital_View, arm_pain_right), "char-1_pain2.png", {51100, 40400}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Hospital_View, leg_wound_left), "char-1_leg_injury.png", {38700, 19100}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Hospital_View, leg_wound_right), "char-1_leg_injury.png", {47800, 18800}, {}, 0, NodeScale::Design, 1, 0, 0, true, true},
};
// The tools lie over the scene by z: bandage patches at 19, hand tools at 20 and 21, the x-ray
// tool at 23, the joystick base at 24 with its stick at 25 on top. The three patches start hidden.
// The joystick pair is visible but has scale 0, so it shows nothing until it is scaled up. The
// x-ray tool waits at x 1100, past the right edge of the 768-wide design space.
const NodeRow<Hospital_View> Hospital_View::kToolRows[] = {
    {NODE_FIELD(Hospital_View, injection_tool), "injection_tool1.png", {kPark, kPark}, {}, 0, NodeScale::Design, 1, 0, 21},
    {NODE_FIELD(Hospital_View, bandage_tool), "bandage1.png", {kPark, kPark}, {}, 0, NodeScale::Design, 1, 0, 20},
    {NODE_FIELD(Hospital_View, bandage_patch_1), "bandage_use1.png", {497, 637}, {0, -25}, 0, NodeScale::Design, 1, 0, 19, true},
    {NODE_FIELD(Hospital_View, bandage_patch_2), "bandage_use1.png", {355, 400}, {}, 0, NodeScale::Design, 0.7f, -80, 19, true},
    {NODE_FIELD(Hospital_View, bandage_patch_3), "bandage_use1.png", {355, 400}, {}, 0, NodeScale::Design, 0.7f, -80, 19, true},
    {NODE_FIELD(Hospital_View, xray_tool), "xray_tool.png", {1100, 200}, {}, 0, NodeScale::Design, 1, 0, 23},
    {NODE_FIELD(Hospital_View, xray_anim), "xray_ani1.png", {kPark, kPark}, {}, 0, NodeScale::Design, 1, 0, 20},
    {NODE_FIELD(Hospital_View, spray_tool), "spray_tool.png", {kPark, kPark}, {}, 0, NodeScale::Design, 1, 0, 21},
    {NODE_FIELD(Hospital_View, spray_mist), "Spray_White.png", {kPark, kPark}, {}, 0, NodeScale::Design, 1, 0, 21},
    {NODE_FIELD(Hospital_View, joystick_base), "joystick_base.png", {620, 213}, {}, 0, NodeScale::Design, 0, 0, 24},
    {NODE_FIELD(Hospital_View, joystick), "joystick.png", {620, 213}, {}, 0, NodeScale::Design, 0, 0, 25},
    {NODE_FIELD(Hospital_View, hotplaster_tool), "hotplaster_tool.png", {kPark, kPark}, {}, 0, NodeScale::Design, 1, 0, 21},
};
// The pixel sprites differ in scale (3, 1, 7 and 5), which sets how large an area each one covers.
// They start hidden, but overlaps() compares boxes without asking about visibility, so hiding a
// sprite does not take it out of a hit test. The two x-ray play markers use NodeScale::None
// because init gives them their own scale after the rows are built.
const NodeRow<Hospital_View> Hospital_View::kMarkerRows[] = {
    {NODE_FIELD(Hospital_View, arrow_1), "arrow.png", {550, 510}, {}, 0, NodeScale::Design, 1, 50, 0, true},
    {NODE_FIELD(Hospital_View, arrow_2), "arrow.png", {550, 510}, {}, 0, NodeScale::Design, 1, 50, 0, true},
    {NODE_FIELD(Hospital_View, arrow_3), "arrow.png", {550, 510}, {}, 0, NodeScale::Design, 1, 50, 0, true},
    {NODE_FIELD(Hospital_View, xray_play), "xray_Play.png", {37000, 41500}, {}, 0, NodeScale::None, 1, 0, 0, true},
    {NODE_FIELD(Hospital_View, xray_round_play), "xray_round_play.png", {37000, 41500}, {}, 0, NodeScale::None, 1, 0, 0, true},
    {NODE_FIELD(Hospital_View, injection_target), "pixel3.png", {520, 470}, {}, 0, NodeScale::Design, 3, 0, 0, true},
    {NODE_FIELD(Hospital_View, injection_probe), "pixel2.png", {5200, 4700}, {}, 0, NodeScale::Design, 1, 0, 0, true},
    {NODE_FIELD(Hospital_View, fracture_spot), "pixel3.png", {370, 488}, {}, 0, NodeScale::Design, 7, 0, 0, true},
    {NODE_FIELD(Hospital_View, xray_probe), "pixel3.png", {3000, 4750}, {}, 0, NodeScale::Design, 5, 0, 0, true},
};

// If create() yields no layer, the caller still gets a scene, just an empty one, so the result
// alone does not tell whether the build worked.
Scene* Hospital_View::scene() {
    Scene* scene = Scene::create();
    if (Hospital_View* layer = create()) scene->addChild(layer, 0);
    return scene;
}

// --- small shared helpers

void Hospital_View::park(Node* node) {
    // Null is accepted, since some nodes exist only for the face injury.
    if (!node) return;
    // Actions are stopped before the move; a MoveTo still running would otherwise pull the node
    // back from its parking place on the next frame.
    node->stopAllActions();
    node->setPosition(designPoint(kParkX, kParkY));
}

// The offset is added after the design point has been converted, so it counts in window units and
// is not scaled. Pass a design distance through x and y instead. The node must not be null, unlike
// in park().
void Hospital_View::placeAt(Node* node, float x, float y, Vec2 offset) {
    const Vec2 p = designPoint(x, y);
    node->setPosition(p.x + offset.x, p.y + offset.y);
}

// A missing node counts as no overlap, so callers can pass the cotton or blood sprites even when
// the injury is not the face and they were not built.
bool Hospital_View::overlaps(const Node* a, const Node* b) {
    return a && b && a->boundingBox().intersectsRect(b->boundingBox());
}

// Swings the arrow between two design points, 0.15 s each way, so one round takes 0.3 s. Both
// moves have absolute targets, so the swing cannot drift. The arrow is neither made visible here
// nor freed of earlier actions: the caller must show it, and must stop a previous swing (park()
// does) before starting another, or the two loops will fight over its position.
void Hospital_View::nudge(QorImage* arrow, Vec2 from, Vec2 to, Vec2 offset) {
    const Vec2 a = designPoint(from.x, from.y), b = designPoint(to.x, to.y);
    arrow->setPosition(a.x + offset.x, a.y + offset.y);
    arrow->runAction(RepeatForever::create(Sequence::create(
        MoveTo::create(0.15f, {b.x + offset.x, b.y + offset.y}),
        MoveTo::create(0.15f, {a.x + offset.x, a.y + offset.y}))));
}

// True while one of the six tool flags is exactly 1. func_touch_enable relies on it to keep the
// shelf locked, so a new tool needs its flag added here.
bool Hospital_View::toolInHand() const {
    return injection_on == 1 || bandage_on == 1 || spray_on == 1 || hotplaster_on == 1 ||
           cotton_on == 1 || xray_tag == 1;
}

// Builds one shelf button as a menu holding a single item, stores the menu in the field named by
// the member pointer, and lets it grow in. init later fetches the item as the menu's first child,
// so nothing else may be put in front of it.
MenuTouchDown* Hospital_View::addToolButton(MenuTouchDown* Hospital_View::*menuField,
                                            const char* menuName, const char* picture,
                                            void (Hospital_View::*callback)(Ref*), Vec2 design,
                                            Vec2 offset) {
    const ScaleFactors s = scaleFactors();
    QorButtonImage* item = QorButtonImage::imageAdd(picture, picture, this, callback);
    // The last five characters of the menu's name are swapped for "_item": "injection_menu" has
    // 14, so position 9 onwards is replaced and gives "injection_item". The name must therefore
    // end in "_menu"; one shorter than five characters would make the position wrap round and
    // throw.
    item->setName(std::string(menuName).replace(std::string(menuName).size() - 5, 5, "_item"));
    item->setScaleY(0.8f);
    MenuTouchDown* menu = MenuTouchDown::createWithArray({item});
    menu->setName(menuName);
    addChild(menu);
    placeAt(menu, design.x, design.y, offset);
    // Not touchable until it has grown in: a menu at scale 0 is never hit.
    menu->setScale(0);
    // Full size is reached 1.5 s after the build: 1 s of waiting, then 0.5 s of growth. The
    // shelf's own slide takes 0.5 s, so it has arrived before the buttons appear.
    menu->runAction(Sequence::create(DelayTime::create(1.0f), ScaleTo::create(0.5f, s.fx, s.fy)));
    this->*menuField = menu;
    return menu;
}

// --- set-up

// What the build loads besides its rows, the largest first; the pictures of every injury, so
// that the list does not depend on the one being treated.
const char* const kBuildPictures[] = {
    "hospital_bg_ipad.png", "black_bg.png", "bandage_popup.png", "note-uncheck-cotton.png",
    "note-uncheck.png", "red tick mark.png", "blackpart copy.png", "blood.png", "cotton_btn.png",
    "cotton_tool.png", "cottonred.png", "plaster_hand.png", "injection_tool.png",
    "bandage_use5.png", "char-1_leg_broken.png",
    "char-1_broken.png", "char-1_leg_injury.png", "char-1_pain1.png", "char-1_pain2.png",
    "char-1_311.png", "xray_tool.png", "shelf.png", "xray_ani1.png", "leg_plaster_big.png",
    "injection_tool1.png", "imagine_water.png", "imagine_food.png", "imagine_coke.png",
    "imagine_chocolate.png", "joystick_base.png", "joystick.png", "xray_round_play.png",
    "xray_Play.png", "notepad.png", "spray_tool.png", "plate.png", "hotplaster_tool.png",
    "dustbin.png", "Spray_White.png", "scissor_Knife1.png", "setting_menu.png", "BTN_Scissor.png",
    "BTN_Right.png", "BTN_Eraser.png", "glass.png", "plaster_button.png", "setting.png",
    "food_use1.png", "coke_use1.png", "chocolate_use1.png", "water.png", "injury1.png",
    "injury2.png", "bandage1.png", "bandage2.png", "bandage3.png", "bandage4.png", "bandage5.png",
    "bandage6.png", "bandage7.png", "bandage8.png", "bandage9.png", "bandage10.png",
    "bandage_btn.png", "bandage_use1.png", "close-btn.png", "Design_Brush.png", "hotplaster_btn.png",
    "injection_btn.png", "spray_btn.png", "xray_btn.png", "imgHome.png", "pixel2.png", "pixel3.png",
    "arrow.png", "Color1_Bottle.png", "Color2_Bottle.png", "Color3_Bottle.png", "Color4_Bottle.png",
    "Color5_Bottle.png", "Color6_Bottle.png", "Color7_Bottle.png", "Color8_Bottle.png",
    "Color9_Bottle.png", "Color10_Bottle.png",
};

// Row pictures come from the same tables that buildNodes reads, so a new row is covered without
// further work. A picture that init loads by name needs its own entry in kBuildPictures. The sound
// picture is asked for at run time, because it is chosen by a call and not fixed in a table.
std::vector<std::string> Hospital_View::pictures() {
    std::vector<std::string> names(std::begin(kBuildPictures), std::end(kBuildPictures));
    addRowPictures<Hospital_View>(std::span(kWoundRows), names);
    addRowPictures<Hospital_View>(std::span(kToolRows), names);
    addRowPictures<Hospital_View>(std::span(kMarkerRows), names);
    names.push_back(soundPicture());
    return names;
}

// Starts decoding the title's pictures while the hospital is still being played; init schedules it
// 4 s after the build. A second call does nothing once title_pictures is set.
void Hospital_View::PrefetchTitle(float) {
    if (title_pictures) return;
    // The way home is a round fade: its window-sized mask is drawn first.
    std::vector<std::string> names = HelloWorld::pictures();
    names.push_back(RoundFade::kMaskPicture);
    title_pictures = TexturePrefetch::create(names);
}

// Builds the whole scene in one pass, and the order matters. The injury is settled before nodes
// are made, because it decides which of them exist; nodes are added in drawing order, since equal
// z values are drawn in the order of insertion; and the schedules start last, when the nodes their
// callbacks may touch are in place. If the base class fails, nothing is built.
bool Hospital_View::init() {
    if (!XTLayer::init()) return false;
    // Decoded on the workers while the build goes on; taken from the gym's when it has them.
    RefPtr<TexturePrefetch> ahead(TexturePrefetch::create(pictures()));
    EventDispatcher& events = Director::instance().eventDispatcher();
    const ScaleFactors s = scaleFactors();
    // Used below as a vertical shift in window units, added after the design conversion. At 0 the
    // shifts vanish except for the fixed parts: -10 on the injection button and +5 on the spray
    // button.
    const float i5 = float(I5_Height);

    GoogleAnalytics::sendScreen("Brindlemoor : Hospital_View");

    // One delivery per press, through this listener alone, from 1 s after the build.
    key_listener = KeyboardListener::create();
    key_listener->onKeyReleased = [this](KeyCode code, Event* e) { onKeyReleased(code, e); };
    events.addListenerWithSceneGraphPriority(key_listener, this);
    key_listener->setEnabled(false);
    scheduleOnce(&Hospital_View::EnableKeyBack, 1.0f);

    // This listener is separate from the layer's own touch switch: EnableTouch and DisableTouch
    // act on this one, while setTouchEnabled at the end of init acts on the layer.
    touch_listener = TouchOneByOneListener::create();
    touch_listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBeganHospital(t, e); };
    touch_listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMovedHospital(t, e); };
    touch_listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEndedHospital(t, e); };
    touch_listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelledHospital(t, e); };
    events.addListenerWithSceneGraphPriority(touch_listener, this);

    // The injury, resolved before any node is made: legs, then arms, then face.
    if (cycle_pain == 1) {
        injury_ = Injury::Legs;
        // Clearing the other flags leaves a single injury marked. If cycle_pain and dumbel_pain
        // are both 1, the legs win and dumbel_pain goes back to 0. With no flag set, injury_ keeps
        // the value it had before.
        dumbel_pain = punch_pain = 0;
    } else if (dumbel_pain == 1) {
        injury_ = Injury::Arms;
        cycle_pain = punch_pain = 0;
    } else if (punch_pain == 1) {
        injury_ = Injury::Face;
        cycle_pain = dumbel_pain = 0;
    }
    // The blood, the cotton button and the two cotton sprites are built only when this is true. In
    // other visits their fields stay unset, which is why cotton_menu is tested before use.
    const bool face = injury_ == Injury::Face;
    // A visit left during the x-ray or mid-exercise must not carry over.
    exercise_tag = 0;
    xray_tag = 0;
    // Needed before the x-ray canvas is created, since it takes its size from here.
    win_size = Director::instance().winSize();

    audio().stopAllEffects();

    Vec2 p = designPoint(384, 512);
    bg_image = QorImage::imageAdd(this, "hospital_bg_ipad.png", p.x, p.y);
    bg_image->setName("bg_image");
    bg_image->setScale(s.fx, s.fy);

    // Makes one of the top buttons and fills both fields passed by reference. The item is squeezed
    // to 0.8 in height inside a menu scaled evenly by s.f, so the button is drawn at 0.8 * s.f
    // vertically.
    auto hudButton = [&](QorButtonImage*& item, QorButton*& menu, const char* itemName,
                         const char* menuName, const char* picture,
                         void (Hospital_View::*callback)(Ref*), float x, float y) {
        item = QorButtonImage::imageAdd(picture, picture, this, callback);
        item->setName(itemName);
        item->setScaleY(0.8f);
        const Vec2 at = designPoint(x, y);
        menu = QorButton::btnAdd(item, this, at.x, at.y);
        menu->setName(menuName);
        menu->setScale(s.f);
    };
    hudButton(home_item, home_menu, "home_item", "home_menu", "imgHome.png", &Hospital_View::play_tap_sound, 50, 970);
    hudButton(sound_item, sound_menu, "sound_item", "sound_menu", "imgSoundOn.png",
              &Hospital_View::func_Sound_Action, 150, 970);
    if (music == 1) audio().playEffect("other button.mp3");
    // The item was created with a fixed picture; this replaces it with the one that soundPicture()
    // gives for the present state.
    sound_item->setNormalImage(Sprite::create(soundPicture()));
    setting_item = QorButtonImage::imageAdd("setting.png", "setting.png", this, &Hospital_View::func_Setting_Action);
    setting_item->setName("setting_item");
    // These coordinates lie far outside the window: the menu exists, so the enable and disable
    // helpers can use it without a null test, but it is out of view.
    setting_menu = QorButton::btnAdd(setting_item, this, 100000000, 100000000);
    setting_menu->setName("setting_menu");
    setting_menu->setLocalZOrder(20);
    setting_menu->setScale(s.f);

    // Creates a sprite at a design point, stretched by the window's two factors. A later setScaleY
    // or setScale on the field replaces this scale and does not multiply it: setScaleY(0.8f) gives
    // a height of 0.8, not 0.8 * s.fy. A hidden sprite is still in the tree and can be moved.
    auto image = [&](QorImage*& field, const char* name, const char* picture, float x, float y,
                     bool hidden, Node* parent = nullptr) {
        const Vec2 at = designPoint(x, y);
        field = QorImage::imageAdd(parent ? parent : this, picture, at.x, at.y);
        field->setName(name);
        field->setScale(s.fx, s.fy);
        if (hidden) field->setVisible(false);
    };
    image(food_use_sprite, "food_use_sprite", "food_use1.png", 430, 560, true);
    image(coke_use_sprite, "coke_use_sprite", "coke_use1.png", 400, 500, true);
    image(chocolate_use_sprite, "chocolate_use_sprite", "chocolate_use1.png", 430, 560, true);

    char_layer = Layer::create();
    char_layer->setName("char_layer");
    char_layer->setContentSize({768, 1024});
    char_layer->setPosition(0, 0);
    // The layer squeezes its children to 0.8 in height on top of their own scale. Only char_image
    // and face_wound_1 are put in it; the other wounds hang directly on the scene's layer and have
    // their scales set one by one further down.
    char_layer->setScaleY(0.8f);
    addChild(char_layer);
    image(char_image, "char_image", "char-1_311.png", 450, 512, false, char_layer);

    // The x-ray's canvas covers the window one to one, so the lens opens exactly under the mask.
    xray_canvas = RenderTexture::create(win_size.width, win_size.height);
    xray_canvas->setName("xray_canvas");
    xray_canvas->setPosition(designPoint(384, 512));
    // Ordinary alpha blending: where the canvas has been cut to alpha 0, the scene beneath shows
    // through unchanged.
    xray_canvas->sprite()->setBlendFunc({BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
    addChild(xray_canvas, 1);
    // Shown only while it is drawn into the canvas: in the scene its blend would black out the frame.
    image(xray_mask, "xray_mask", "blackpart copy.png", 384, 512, true);
    xray_mask->setLocalZOrder(22);
    // The mask adds no colour of its own and multiplies what is already in the canvas by one minus
    // its alpha. A mask pixel with alpha 1 wipes the canvas to 0, one with alpha 0.25 keeps 0.75
    // of it, and a transparent one leaves it alone.
    xray_mask->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});

    if (face) {
        image(blood, "blood", "blood.png", 38500, 57200, false);
    }
    // The wounds go in before the scratches, which share their z of 0 and so are drawn over them.
    buildNodes(this, std::span(kWoundRows));
    image(face_wound_1, "face_wound_1", "injury1.png", 48500, 57200, true, char_layer);
    image(face_wound_2, "face_wound_2", "injury1.png", 51000, 57200, true);
    face_wound_2->setRotation(-25);
    image(arm_scratch_left, "arm_scratch_left", "injury2.png", 35700, 40700, true);
    image(leg_scratch_right, "leg_scratch_right", "injury2.png", 47800, 19100, true);
    leg_scratch_right->setFlippedX(true);
    image(leg_scratch_left, "leg_scratch_left", "injury2.png", 38600, 19300, true);
    leg_scratch_left->setFlippedX(true);
    image(arm_scratch_right, "arm_scratch_right", "injury2.png", 51100, 40500, true);
    arm_scratch_right->setFlippedX(true);

    // Turns a parked wound into a visible one. The offset is in window units, as in placeAt.
    auto show = [&](Node* node, float x, float y, Vec2 offset = {}) {
        placeAt(node, x, y, offset);
        node->setVisible(true);
    };
    // Only the current injury's nodes are moved into place; those of the others stay hidden at
    // their parked positions. blood is touched in the face case alone, the one in which it was
    // created.
    switch (injury_) {
    case Injury::Legs:
        show(leg_wound_left, 427, 376);
        show(leg_wound_right, 484, 373);
        show(leg_scratch_left, 422, 344, {0, i5});
        show(leg_scratch_right, 480, 342, {0, i5});
        leg_wound_left->setScaleY(0.8f);
        leg_wound_right->setScaleY(0.8f);
        break;
    case Injury::Arms:
        show(arm_pain_left, 373, 507);
        show(arm_pain_right, 527, 509);
        show(arm_scratch_left, 373, 488);
        show(arm_scratch_right, 530, 488);
        arm_pain_left->setScaleY(0.8f);
        arm_pain_right->setScaleY(0.8f);
        break;
    case Injury::Face:
        show(face_wound_1, 493, 629);
        show(face_wound_2, 502, 619);
        show(blood, 409, 611);
        face_wound_1->setScale(0.6f);
        face_wound_2->setScale(0.6f);
        blood->setScaleY(0.7f);
        break;
    case Injury::None:
        break;
    }

    // Only the leg injury has its own broken picture; arms, face and no injury share the other
    // one. It waits hidden over the same point as char_image.
    image(char_broken, "char_broken", injury_ == Injury::Legs ? "char-1_leg_broken.png" : "char-1_broken.png",
          450, 512, true);
    char_broken->setScaleY(0.8f);

    image(glass_sprite, "glass_sprite", "glass.png", 430, 525, true);
    {
        const Vec2 g = glass_sprite->position();
        // The glass position is already in window units, so the step of 5 left and 40 up is scaled
        // by hand. With both factors at 2 the water sits 10 to the left and 80 above. Being added
        // after the glass, it is drawn over it.
        const Vec2 at = {g.x - 5 * s.fx, g.y + 40 * s.fy};
        water_sprite = QorImage::imageAdd(this, "water.png", at.x, at.y);
        water_sprite->setName("water_sprite");
        water_sprite->setScale(s.fx, s.fy);
        water_sprite->setVisible(false);
    }

    image(shelf, "shelf", "shelf.png", -96, 561, false);
    shelf->setScaleY(0.8f);
    // The shelf starts with its centre at x -96, left of the window, and slides to x 96.
    shelf->runAction(MoveTo::create(0.5f, designPoint(96, 507)));

    // The offsets draw the column together towards the spray button as i5 grows. With i5 = 30 they
    // are -40 for the injection, -20 for the bandage, -12 for the x-ray, +5 for the spray, +15 for
    // the hot plaster and +45 for the cotton: upper buttons move down, lower ones up.
    addToolButton(&Hospital_View::injection_menu, "injection_menu", "injection_btn.png",
                  &Hospital_View::func_injection_Action, {91, 788}, {0, -(i5 + 10)});
    addToolButton(&Hospital_View::bandage_menu, "bandage_menu", "bandage_btn.png",
                  &Hospital_View::func_bandaid_Action, {100, 673}, {0, -i5 / 1.5f});
    addToolButton(&Hospital_View::xray_menu, "xray_menu", "xray_btn.png", &Hospital_View::func_xray_Action,
                  {88, 563}, {0, -i5 / 2.5f});
    addToolButton(&Hospital_View::spray_menu, "spray_menu", "spray_btn.png", &Hospital_View::func_spray_Action,
                  {90, 454}, {0, 5});
    addToolButton(&Hospital_View::hotplaster_menu, "hotplaster_menu", "hotplaster_btn.png",
                  &Hospital_View::func_hotplaster_Action, {91, 338}, {0, i5 / 2});
    if (face)
        addToolButton(&Hospital_View::cotton_menu, "cotton_menu", "cotton_btn.png",
                      &Hospital_View::func_cotton_Action, {87, 213}, {0, 1.5f * i5});
    // The casts hold because addToolButton puts exactly one QorButtonImage in each menu. Five
    // menus exist for every injury; the cotton menu needs its test.
    injection_item = static_cast<QorButtonImage*>(injection_menu->children().front());
    bandage_item = static_cast<QorButtonImage*>(bandage_menu->children().front());
    xray_item = static_cast<QorButtonImage*>(xray_menu->children().front());
    spray_item = static_cast<QorButtonImage*>(spray_menu->children().front());
    hotplaster_item = static_cast<QorButtonImage*>(hotplaster_menu->children().front());
    if (cotton_menu) cotton_item = static_cast<QorButtonImage*>(cotton_menu->children().front());
    func_create_particle();

    // Built beyond the right edge for every injury; only the face case below slides it into view.
    image(dustbin, "dustbin", "dustbin.png", 1300, 100, false);
    buildNodes(this, std::span(kToolRows));
    if (face) {
        image(cotton_tool, "cotton_tool", "cotton_tool.png", kParkX, kParkY, false);
        cotton_tool->setLocalZOrder(21);
        image(cotton_red, "cotton_red", "cottonred.png", kParkX, kParkY, false);
        cotton_red->setLocalZOrder(19);
        // Fully transparent but not hidden, so raising the opacity is enough to bring it out.
        cotton_red->setOpacity(0);
        dustbin->runAction(EaseBackOut::create(MoveTo::create(0.5f, designPoint(300, 100))));
    }
    buildNodes(this, std::span(kMarkerRows));
    // The same factor on both axes keeps the markers' proportions even when the window stretches
    // the rest of the scene unevenly.
    xray_play->setScale(0.6f * s.f);
    xray_round_play->setScale(0.6f * s.f);
    // The row places this spot at (370, 488); a leg injury moves it down to (423, 341). This has
    // to follow buildNodes, which creates the node.
    if (injury_ == Injury::Legs) placeAt(fracture_spot, 423, 341);

    // Prepares a thought bubble that starts at scale 0, so it can be neither seen nor touched
    // until something scales it up. The item gets an empty callback: a tap on it runs nothing.
    auto bubble = [&](QorButtonImage*& item, QorButton*& menu, const char* itemName, const char* menuName,
                      const char* picture, Vec2 offset) {
        item = QorButtonImage::create(picture, picture, {});
        item->setName(itemName);
        const Vec2 at = designPoint(484, 800);
        menu = QorButton::btnAdd(item, this, at.x + offset.x, at.y + offset.y);
        menu->setName(menuName);
        menu->setScale(0);
        menu->setAnchorPoint({0, 0});
    };
    bubble(imagine_food_item, imagine_food_menu, "imagine_food_item", "imagine_food_menu", "imagine_food.png", {0, -i5});
    bubble(imagine_coke_item, imagine_coke_menu, "imagine_coke_item", "imagine_coke_menu", "imagine_coke.png", {});
    bubble(imagine_chocolate_item, imagine_chocolate_menu, "imagine_chocolate_item", "imagine_chocolate_menu",
           "imagine_chocolate.png", {});
    bubble(imagine_water_item, imagine_water_menu, "imagine_water_item", "imagine_water_menu", "imagine_water.png", {});

    notepad_item = QorButtonImage::imageAdd("notepad.png", "notepad.png", this, &Hospital_View::func_notepad_Action);
    notepad_item->setName("notepad_item");
    p = designPoint(650, 247);
    // The 40 is subtracted after the conversion, so it is 40 window units at whatever scale.
    notepad_menu = QorButton::btnAdd(notepad_item, this, p.x, p.y - 40);
    notepad_menu->setName("notepad_menu");
    notepad_menu->setScale(0.7f * s.fx, 0.7f * s.fy);
    notepad_menu->setAnchorPoint({0, 0});
    {
        const float m = s.f;
        // One round lasts 3.4 s: four scale steps of 0.1 s, then a rest of 3 s. The steps use
        // absolute scales built on s.f, so the first one replaces the scale set above, and the
        // notepad rests at 0.7 * m by 0.8 * m.
        notepad_menu->runAction(RepeatForever::create(Sequence::create(
            ScaleTo::create(0.1f, m, 0.7f * m), ScaleTo::create(0.1f, 0.7f * m, m),
            ScaleTo::create(0.1f, 0.8f * m, 0.7f * m), ScaleTo::create(0.1f, 0.7f * m, 0.8f * m),
            DelayTime::create(3.0f))));
    }

    // The plate, the plaster menu and the plaster image all wait about 1650 along x, well to the
    // right of the window. The last two have z 50, which keeps them above the plate.
    image(plate, "plate", "plate.png", 1660, 520, false);
    {
        plaster_item = QorButtonImage::imageAdd("plaster_button.png", "plaster_button.png", this,
                                                &Hospital_View::func_plaster_Action);
        plaster_item->setName("plaster_item");
        plaster_menu = MenuTouchDown::createWithArray({plaster_item});
        plaster_menu->setName("plaster_menu");
        addChild(plaster_menu, 50);
        placeAt(plaster_menu, 1650, 530);
        plaster_menu->setScale(s.fx, s.fy);
        plaster_menu->setAnchorPoint({0, 0});
    }
    image(plaster_image, "plaster_image", "plaster_button.png", 1650, 530, false);
    plaster_image->setLocalZOrder(50);

    sound_item->setNormalImage(Sprite::create(soundPicture()));

    // The content size ignores the node's own scale, so it is multiplied by s.fx here: a picture
    // 200 wide at a factor of 1.5 gives a radius of 150. The bounding box would not do, because
    // the joystick base starts at scale 0 and its box would be empty.
    joystick_radius = joystick_base->contentSize().width / 2 * s.fx;
    joystick_center = joystick_base->position();
    joystick_held = false;
    // Cleared before the per-frame callbacks are scheduled, so that the first frame starts from
    // rest.
    xray_velocity = {0, 0};

    create_notepad_layer();
    scheduleOnce(&Hospital_View::func_notepad_in_out, 1.0f);
    func_Create_Plaster_View_PlayArea();
    func_create_popup_bandage_layer();

    // An interval of 0 means once per frame, so flying and func_check_completion run constantly
    // and should stay cheap. The food callback repeats every 15 s; the plea for help and the
    // title's prefetch run once, at 5 s and 4 s.
    schedule(&Hospital_View::func_Random_Food, 15.0f);
    schedule(&Hospital_View::flying, 0);
    schedule(&Hospital_View::func_check_completion, 0);
    scheduleOnce(&Hospital_View::func_help_me_sound, 5.0f);
    scheduleOnce(&Hospital_View::PrefetchTitle, 4.0f);

    setTouchEnabled(true);

    title_item = MenuItemImage::create("setting_menu.png", "setting_menu.png",
                                       [this](Ref* sender) { method_one(sender); });
    title_item->setName("title_item");
    title_item->setTag(1001);
    title_menu = Menu::create(title_item);
    title_menu->setName("title_menu");
    // Placed 600000 units left of the right edge, so this menu too is built out of view.
    title_menu->setPosition(win_size.width - 600000, win_size.height - 60);
    title_menu->setScale(s.fx, s.fy * BtnScaleY);
    addChild(title_menu);
    return true;
}

// --- switches

void Hospital_View::hideUI() {
    // Both the menu and the item inside it are switched, so showUI must restore both. The setting
    // menu is left as it is. There are no null tests: call this only after init has run.
    for (Node* n : {static_cast<Node*>(home_item), static_cast<Node*>(home_menu),
                    static_cast<Node*>(sound_item), static_cast<Node*>(sound_menu)})
        n->setVisible(false);
}

void Hospital_View::showUI() {
    for (Node* n : {static_cast<Node*>(home_item), static_cast<Node*>(home_menu),
                    static_cast<Node*>(sound_item), static_cast<Node*>(sound_menu)})
        n->setVisible(true);
}

// Stops the scene's own touch handling only; the shelf buttons are locked separately through
// func_Button_Disable.
void Hospital_View::DisableTouch() { touch_listener->setEnabled(false); }
void Hospital_View::EnableTouch() { touch_listener->setEnabled(true); }
void Hospital_View::EnableKeyBack(float) { key_listener->setEnabled(true); }
void Hospital_View::DisableKeyBack() { key_listener->setEnabled(false); }

// Locks the shelf without changing how it looks. The null test is for the cotton menu, which
// exists only for the face injury.
void Hospital_View::func_Button_Disable() {
    for (Menu* m : {injection_menu, bandage_menu, xray_menu, spray_menu, hotplaster_menu, cotton_menu})
        if (m) m->setEnabled(false);
}

// Unlocks without checking the tool flags, so a caller that may run while a tool is held should
// ask toolInHand() first, as func_touch_enable does.
void Hospital_View::func_Button_Enable() {
    for (Menu* m : {injection_menu, bandage_menu, xray_menu, spray_menu, hotplaster_menu, cotton_menu})
        if (m) m->setEnabled(true);
}

// Covers the setting, home and sound menus, which init builds for every injury, so no null test is
// needed. Tool buttons are not affected.
void Hospital_View::func_Setting_Button_Disable() {
    for (Menu* m : {static_cast<Menu*>(setting_menu), static_cast<Menu*>(home_menu), static_cast<Menu*>(sound_menu)})
        m->setEnabled(false);
}

void Hospital_View::func_Setting_Button_Enable(float) {
    for (Menu* m : {static_cast<Menu*>(setting_menu), static_cast<Menu*>(home_menu), static_cast<Menu*>(sound_menu)})
        m->setEnabled(true);
}

// Layer touches come back in either case; only the shelf depends on whether a tool is held.
void Hospital_View::func_touch_enable(float) {
    // Another tool may have been taken meanwhile: its buttons stay locked.
    if (!toolInHand()) func_Button_Enable();
    setTouchEnabled(true);
}

// Only plays the greeting, 1 s after the build; the notepad itself is not moved here.
void Hospital_View::func_notepad_in_out(float) { audio().playEffect("Welcome to the Hospital.mp3"); }

// Plays the plea once, and only if the player has not picked up a tool by then; it is not tried
// again later. Unlike toolInHand(), it counts the cotton flag for the face injury alone, so with
// hurt arms a cotton_on of 1 does not silence it.
void Hospital_View::func_help_me_sound(float) {
    if (injection_on == 1 || bandage_on == 1 || xray_tag == 1 || spray_on == 1 || hotplaster_on == 1) return;
    if (injury_ == Injury::Face && cotton_on == 1) return;
    audio().playEffect("Please Help me.mp3");
}

// A double tap has no effect in this scene.
void Hospital_View::xtDoubleTapGesture(Vec2) {}

void Hospital_View::func_create_particle() {
    spray_particle = ParticleNode::create("drug_spray_particle.plist");
    spray_particle->setName("spray_particle");
    spray_particle->setPosition(designPoint(kParkX, kParkY));
    // At z 200 the spray is drawn above the tools (19 to 25) and the plaster (50), although init
    // creates it before them. It starts at the parking point, out of view.
    addChild(spray_particle, 200);
}
