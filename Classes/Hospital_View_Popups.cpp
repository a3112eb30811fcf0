// The hospital's popups: the ten bandage designs for a laid bandage, and the thought bubble's
// food, cola, chocolate or water, asked for every 15 s and served from a popup.
#include "Hospital_View.h"

#include <cstdio>

#include "base/random.h"
#include "core/director.h"

using namespace moor;

namespace {

// Time between a choice, or a close without one, and the patch coming off.
constexpr float kFinishDelay = 4.0f;
constexpr float kSparkleTime = 3.0f;
constexpr float kFoodCycle = 15.0f;
// Drawing order from back to front. The shade lies at 21, just under the popups, and the options
// come last so that the panel does not cover them.
constexpr int kPopupZ = 22, kCloseZ = 23, kOptionZ = 24;

// The pattern must hold exactly one %d: "food%d.png" with 3 gives food3.png. A name longer than 63
// characters would be cut, since snprintf stops at the buffer's size.
std::string numbered(const char* pattern, int n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

// What one food request serves: its popup, its six options and where the chosen one is shown.
struct Menu6 {
    const char* popup;
    const char* option;  // printf pattern, 1 to 6
    // Design coordinates, with option d at index d - 1.
    Vec2 at[6];
    // Filled with the number of the chosen option, so option 4 of kCoke shows coke_use4.png at
    // use_at.
    const char* use;
    Vec2 use_at;
};
constexpr Menu6 kFood = {"food popup.png", "food%d.png",
                         {{224, 640}, {384, 640}, {534, 650}, {224, 400}, {384, 410}, {534, 410}},
                         "food_use%d.png", {430, 550}};
constexpr Menu6 kCoke = {"popup.png", "coke%d.png",
                         {{244, 680}, {394, 680}, {534, 680}, {244, 440}, {394, 440}, {534, 440}},
                         "coke_use%d.png", {400, 500}};
constexpr Menu6 kChocolate = {"popup.png", "chocolate%d.png",
                              {{224, 640}, {384, 640}, {534, 640}, {224, 400}, {384, 410}, {534, 410}},
                              "chocolate_use%d.png", {430, 560}};

// The node is added hidden, shown for 3 s and hidden again by its own actions. It is not removed
// here, so it remains a child of the scene after it has gone dark.
ParticleNode* sparkleAt(Node* scene, Vec2 at, const char* name) {
    ParticleNode* sparkle = ParticleNode::create("Dirt_Clining_Particals.plist");
    sparkle->setName(name);
    sparkle->setVisible(false);
    sparkle->setPosition(at);
    scene->addChild(sparkle);
    sparkle->runAction(Sequence::create(Show::create(), DelayTime::create(kSparkleTime), Hide::create()));
    return sparkle;
}

// A bubble's menu steps through the given mean scales, 0.2 s each.
void stepScale(Node* menu, std::initializer_list<float> steps) {
    const float f = scaleFactors().f;
    std::vector<FiniteTimeAction*> seq;
    for (float k : steps) seq.push_back(ScaleTo::create(0.2f, k * f));
    // Stopped first, so a shrink that begins during a grow replaces it instead of both driving the
    // scale. The steps are absolute scales: the first one brings the bubble to its value from
    // whatever size it has.
    menu->stopAllActions();
    menu->runAction(Sequence::create(seq));
}
void growBubble(Node* menu) { stepScale(menu, {0.3f, 0.6f, 0.9f, 1.0f}); }
// Five steps take 1 s, and the first goes to full size. A bubble already at 0 would therefore
// swell up again, which is why the tap handlers unschedule the later hide when they shrink it
// early.
void shrinkBubble(Node* menu) { stepScale(menu, {1.0f, 0.9f, 0.6f, 0.3f, 0.0f}); }

}  // namespace

// --- the bandage popup

void Hospital_View::func_create_popup_bandage_layer() {
    // The popup is built at scale 0 and stays in the scene. func_popup_bandages grows it and
    // func_popup_close shrinks it back, so opening the bandage popup creates no nodes.
    const Vec2 centre = designPoint(384, 512);
    popup_shade = QorImage::imageAdd(this, "black_bg.png", centre.x, centre.y);
    popup_shade->setName("popup_shade");
    popup_shade->setScale(0);
    popup_shade->setLocalZOrder(21);
    bandage_popup = QorImage::imageAdd(this, "bandage_popup.png", centre.x, centre.y);
    bandage_popup->setName("bandage_popup");
    bandage_popup->setScale(0);
    bandage_popup->setLocalZOrder(kPopupZ);
    // The width is still 0, so nothing shows yet; 0.8 is also the share of the height the popup
    // has when open.
    bandage_popup->setScaleY(0.8f);

    popup_close_item = QorButtonImage::imageAdd("close-btn.png", "close-btn.png", this, &Hospital_View::func_close_action);
    popup_close_item->setName("popup_close_item");
    popup_close_item->setScale(0);
    const Vec2 close = designPoint(690, 880);
    popup_close_menu = QorButton::btnAdd(popup_close_item, this, close.x, close.y - float(I5_Height));
    popup_close_menu->setName("popup_close_menu");
    popup_close_menu->setLocalZOrder(kCloseZ);

    static constexpr float kColumns[5] = {184, 284, 384, 484, 584};
    // Five columns in two rows: design 7 gives (7 - 1) % 5 = 1, so x = 284, and as 7 is above 5 it
    // goes to the lower row at y = 400.
    for (int d = 1; d <= kBandageDesigns; ++d) {
        const std::string picture = numbered("bandage%d.png", d);
        QorButtonImage* item = QorButtonImage::imageAdd(picture, picture, this, &Hospital_View::func_popup_bandage_touch);
        item->setName(numbered("bandage_option_item_%d", d));
        item->setScale(0);
        // func_popup_bandage_touch learns the choice from this tag alone.
        item->setTag(d);
        QorButton* menu = QorButton::btnAdd(item, this, designPoint(kParkX, kParkY).x, designPoint(kParkX, kParkY).y);
        menu->setName(numbered("bandage_option_menu_%d", d));
        menu->setLocalZOrder(kOptionZ);
        placeAt(menu, kColumns[(d - 1) % 5], d <= 5 ? 640 : 400);
        // Indexed by the design number itself, from 1, so entry 0 is not filled here and the
        // arrays need one entry more than there are designs.
        bandage_option_item[size_t(d)] = item;
        bandage_option_menu[size_t(d)] = menu;
    }

    // The bubbles are built without a callback; they answer here.
    imagine_food_item->setCallback([this](Ref* r) { func_food_imagine_Action(r); });
    imagine_coke_item->setCallback([this](Ref* r) { func_coke_imagine_Action(r); });
    imagine_chocolate_item->setCallback([this](Ref* r) { func_chocolate_imagine_Action(r); });
    imagine_water_item->setCallback([this](Ref* r) { func_water_imagine_Action(r); });
}

// Opens either popup, as foodMode decides. For food, func_create_popup_layer must have built the
// panel and its options first, because they are used here without a null test.
void Hospital_View::func_popup_bandages() {
    const ScaleFactors s = scaleFactors();
    const bool food = foodMode();
    func_Button_Disable();
    func_Setting_Button_Disable();
    title_item->setEnabled(false);
    func_bubbles_enable(false);
    // No new bubble should rise behind the open popup; func_popup_close starts the cycle again.
    unschedule(&Hospital_View::func_Random_Food);
    notepad_menu->setEnabled(false);
    for (int d = 1; d <= kBandageDesigns; ++d) {
        bandage_option_menu[size_t(d)]->stopAllActions();
        bandage_option_menu[size_t(d)]->setEnabled(true);
    }

    popup_shade->stopAllActions();
    popup_shade->runAction(ScaleTo::create(0.5f, s.fx, s.fy));
    audio().playEffect("band_aid_placed_on_body.mp3");
    if (food) {
        food_popup->runAction(ScaleTo::create(0.5f, s.fx, s.fy));
        // Under the popup while it is open; put back when it closes.
        xray_tool->setLocalZOrder(5);
    } else {
        bandage_popup->runAction(ScaleTo::create(0.5f, s.fx, 0.8f * s.fy));
    }
    popup_close_item->stopAllActions();
    popup_close_item->runAction(ScaleTo::create(0.5f, s.fx, 0.8f * s.fy));

    // The options wait 0.3 s and grow for 0.5 s, so they are complete at 0.8 s, after the panel at
    // 0.5 s.
    auto appear = [&](Node* item) {
        item->runAction(Sequence::create(DelayTime::create(0.3f), ScaleTo::create(0.5f, s.fx, s.fy)));
    };
    if (food) {
        for (int d = 1; d <= kFoodOptions; ++d) appear(food_option_item[size_t(d)]);
    } else {
        for (int d = 1; d <= kBandageDesigns; ++d) appear(bandage_option_item[size_t(d)]);
    }
}

// Callback of the options in both popups. It finishes waiting bandages, shows the chosen food or
// drink, locks the options and leaves the closing to func_popup_close 1 s later.
void Hospital_View::func_popup_bandage_touch(Ref* sender) {
    const Node* item = dynamic_cast<const Node*>(sender);
    if (!item) return;
    const int t = item->tag();
    // A tag outside the open popup's numbering would index past its options.
    if (t < 1 || t > (foodMode() ? kFoodOptions : kBandageDesigns)) return;

    audio().playEffect("other button.mp3");
    // One tag fills all four choices; the request flags tested below decide which picture is
    // served.
    bandage_choice = food_choice = coke_choice = chocolate_choice = t;

    finishPendingWounds(t);

    // Shows the chosen picture and raises the flag that func_popup_close later clears. The picture
    // outlasts the popup: closing starts 1 s after the choice, the remove callback runs at 5 s.
    auto serve = [&](QorImage* sprite, const Menu6& m, int32_t& eaten, void (Hospital_View::*remove)(float)) {
        sprite->stopAllActions();
        sprite->imageChange(numbered(m.use, t));
        placeAt(sprite, m.use_at.x, m.use_at.y);
        sprite->setVisible(true);
        eaten = 1;
        scheduleOnce(remove, 5.0f);
    };
    // With no request set none of these run, and the choice is only a bandage design.
    if (food_request == 1)
        serve(food_use_sprite, kFood, food_eaten, &Hospital_View::func_remove_food);
    else if (coke_request == 1)
        serve(coke_use_sprite, kCoke, coke_drunk, &Hospital_View::func_remove_coke);
    else if (chocolate_request == 1)
        serve(chocolate_use_sprite, kChocolate, chocolate_eaten, &Hospital_View::func_remove_chocolate);

    if (foodMode()) {
        for (int d = 1; d <= kFoodOptions; ++d) {
            food_option_item[size_t(d)]->stopAllActions();
            food_option_menu[size_t(d)]->stopAllActions();
            food_option_menu[size_t(d)]->setEnabled(false);
        }
    } else {
        for (int d = 1; d <= kBandageDesigns; ++d) bandage_option_item[size_t(d)]->stopAllActions();
    }
    // Locked during the second before the popup closes, so a quick second tap cannot choose again.
    // func_popup_bandages enables these menus at the next opening.
    for (int d = 1; d <= kBandageDesigns; ++d) {
        bandage_option_menu[size_t(d)]->stopAllActions();
        bandage_option_menu[size_t(d)]->setEnabled(false);
    }
    scheduleOnce(&Hospital_View::func_popup_close, 1.0f);
}

void Hospital_View::func_close_action(Ref*) {
    const float f = scaleFactors().f;
    audio().playEffect("other button.mp3");
    func_bubbles_enable(true);
    notepad_menu->setEnabled(true);
    plaster_menu->setEnabled(true);
    popup_close_item->stopAllActions();
    // The button dips to 0.85 and comes back, and after 0.3 s in all the popup closes. The call
    // stands last because func_popup_close stops this item's actions, the running sequence among
    // them.
    popup_close_item->runAction(Sequence::create(ScaleTo::create(0.1f, 0.85f * f), ScaleTo::create(0.1f, f),
                                                 DelayTime::create(0.1f),
                                                 CallFunc::create([this] { func_popup_close(); })));
    func_Setting_Button_Enable();
    scheduleFoodCycle();
    // Closing without a choice still bandages: the patch keeps the design it shows.
    finishPendingWounds(0);
}

void Hospital_View::func_popup_close(float) {
    const bool food = foodMode();
    title_item->setEnabled(true);
    func_Setting_Button_Enable();
    func_bubbles_enable(true);
    // Blocked for 1 s, until func_enable_close_btn, so that the closing is not started again while
    // everything shrinks.
    popup_close_menu->setEnabled(false);
    notepad_menu->setEnabled(true);
    plaster_menu->setEnabled(true);

    popup_shade->stopAllActions();
    popup_shade->runAction(ScaleTo::create(0.5f, 0));
    QorImage* popup = food ? food_popup : bandage_popup;
    popup->stopAllActions();
    popup->runAction(ScaleTo::create(0.5f, 0));
    // Interval 0 and repeat 0 make it run once, after 0.6 s. The popup needs 0.5 s to shrink, and
    // the tool's drawing order is put back only after that.
    if (food) schedule([this](float) { func_xray_zorder(); }, "func_xray_zorder", 0, 0, 0.6f);
    popup_close_item->stopAllActions();
    popup_close_item->runAction(ScaleTo::create(0.5f, 0));
    auto vanish = [](Node* item) {
        item->stopAllActions();
        item->runAction(ScaleTo::create(0.5f, 0));
    };
    if (food) {
        for (int d = 1; d <= kFoodOptions; ++d) vanish(food_option_item[size_t(d)]);
    } else {
        for (int d = 1; d <= kBandageDesigns; ++d) vanish(bandage_option_item[size_t(d)]);
    }

    // Tested before the flags are cleared below. Counted from the choice, the popup starts to
    // close at 1 s, the sip is heard at 2 s and the cola slides out at 5 s.
    if (coke_drunk == 1) scheduleOnce(&Hospital_View::func_drinking_sound, 1.0f);
    func_all_tag_zero();
    food_eaten = coke_drunk = chocolate_eaten = 0;

    scheduleFoodCycle();
    scheduleOnce(&Hospital_View::func_enable_close_btn, 1.0f);
    // A popup opened mid-operation (a bubble during the x-ray) must not hand out the tools.
    if (mayUnlockTools())
        func_Button_Enable();
    else
        func_Button_Disable();
}

void Hospital_View::func_enable_close_btn(float) { popup_close_menu->setEnabled(true); }

void Hospital_View::func_bubbles_enable(bool on) {
    for (QorButton* m : bubbleMenus()) m->setEnabled(on);
}

// --- finishing a bandage

void Hospital_View::finishPendingWounds(int design) {
    // One row per wound, held as member pointers so that a single loop can treat them all: the
    // waiting flag, the patch, the done mark and the callback that takes the patch off.
    struct Wound {
        bool Hospital_View::*pending;
        QorImage* Hospital_View::*patch;
        int32_t Hospital_View::*done;
        void (Hospital_View::*finish)(float);
    };
    // Five wounds share three patches. Rows 2 and 4, left arm and left leg, use bandage_patch_2
    // and func_remove_bandage2; rows 3 and 5 do the same on the right with bandage_patch_3.
    static constexpr Wound kWounds[] = {
        {&Hospital_View::bandage_pending_1, &Hospital_View::bandage_patch_1, &Hospital_View::bandage_done_face,
         &Hospital_View::func_remove_bandage1},
        {&Hospital_View::bandage_pending_2, &Hospital_View::bandage_patch_2, &Hospital_View::bandage_done_arm_left,
         &Hospital_View::func_remove_bandage2},
        {&Hospital_View::bandage_pending_3, &Hospital_View::bandage_patch_3, &Hospital_View::bandage_done_arm_right,
         &Hospital_View::func_remove_bandage3},
        {&Hospital_View::bandage_pending_4, &Hospital_View::bandage_patch_2, &Hospital_View::bandage_done_leg_left,
         &Hospital_View::func_remove_bandage2},
        {&Hospital_View::bandage_pending_5, &Hospital_View::bandage_patch_3, &Hospital_View::bandage_done_leg_right,
         &Hospital_View::func_remove_bandage3},
    };
    for (const Wound& w : kWounds) {
        if (!(this->*w.pending)) continue;
        // Cleared at once, so a close tapped right after a choice finds nothing waiting and does
        // not treat the same wound twice.
        this->*w.pending = false;
        // Design 7 puts bandage_use7.png on the patch; 0 leaves its picture alone.
        if (design > 0) (this->*w.patch)->imageChange(numbered("bandage_use%d.png", design));
        this->*w.done = 1;
        scheduleOnce(w.finish, kFinishDelay);
    }
}

// Scheduled by finishPendingWounds. The done mark guards it: without a finished face bandage
// nothing is parked and entry 1 is not set.
void Hospital_View::func_remove_bandage1(float) {
    if (bandage_done_face != 1) return;
    audio().playEffect("band aid going down.mp3");
    park(bandage_patch_1);
    face_sparkle = sparkleAt(this, designPoint(500, 630), "face_sparkle");
    done_flags[1] = true;
}

// The left patch serves the left arm or the left leg, the right patch the right ones; the
// record's entries 2 and 3 follow the side, whichever is bandaged first.
void Hospital_View::func_remove_bandage2(float) {
    // Each pair joins a limb's done mark with the wound where the sparkle goes, so one body serves
    // arm and leg. A limb whose mark is not 1 is passed over.
    for (auto [done, wound] : {std::pair{bandage_done_arm_left, arm_pain_left},
                               std::pair{bandage_done_leg_left, leg_wound_left}}) {
        if (done != 1) continue;
        audio().playEffect("band aid going down.mp3");
        park(bandage_patch_2);
        limb_sparkle = sparkleAt(this, wound->position(), "limb_sparkle");
        done_flags[2] = true;
        limb_sparkle_1 = 1;
    }
}

void Hospital_View::func_remove_bandage3(float) {
    for (auto [done, wound] : {std::pair{bandage_done_arm_right, arm_pain_right},
                               std::pair{bandage_done_leg_right, leg_wound_right}}) {
        if (done != 1) continue;
        audio().playEffect("band aid going down.mp3");
        park(bandage_patch_3);
        limb_sparkle = sparkleAt(this, wound->position(), "limb_sparkle");
        done_flags[3] = true;
        // The right side's mark; func_remove_bandage2 sets limb_sparkle_1 for the left.
        limb_sparkle_2 = 1;
    }
}

// --- the request cycle

void Hospital_View::scheduleFoodCycle() {
    // Callers need not test the level themselves: once it is complete, the call does nothing.
    if (!level_complete) schedule(&Hospital_View::func_Random_Food, kFoodCycle);
}

void Hospital_View::func_Random_Food(float) {
    // Whoever rescheduled it, the cycle ends with the level.
    if (level_complete) {
        unschedule(&Hospital_View::func_Random_Food);
        return;
    }
    audio().playEffect("Idea Pop up.mp3");
    // A tapped bubble's menu was switched off by its handler, so the menus are made tappable again
    // before one of them grows.
    func_bubbles_enable(true);
    // The mask keeps the two lowest bits, giving 0 to 3: a drawn 14 leaves 2 and brings chocolate,
    // and default stands for 3.
    switch (moor::random().next() & 3u) {
    case 0: func_imagine_food(); break;
    case 1: func_imagine_water(); break;
    case 2: func_imagine_chocolate(); break;
    default: func_imagine_coke(); break;
    }
}

// The bubble is full at 0.8 s, begins to shrink at 4 s and is gone at 5 s, well before the next
// request 15 s after this one. The other three bubbles keep the same times.
void Hospital_View::func_imagine_food() {
    growBubble(imagine_food_menu);
    scheduleOnce(&Hospital_View::func_hide_food_imagine, 4.0f);
}
void Hospital_View::func_imagine_coke() {
    growBubble(imagine_coke_menu);
    scheduleOnce(&Hospital_View::func_hide_coke_imagine, 4.0f);
}
void Hospital_View::func_imagine_chocolate() {
    growBubble(imagine_chocolate_menu);
    scheduleOnce(&Hospital_View::func_hide_chocolate_imagine, 4.0f);
}
void Hospital_View::func_imagine_water() {
    growBubble(imagine_water_menu);
    scheduleOnce(&Hospital_View::func_hide_water_imagine, 4.0f);
}

// One callback per bubble, so that a tapped bubble's hide can be unscheduled by its own pointer
// without touching the others.
void Hospital_View::func_hide_food_imagine(float) { shrinkBubble(imagine_food_menu); }
void Hospital_View::func_hide_coke_imagine(float) { shrinkBubble(imagine_coke_menu); }
void Hospital_View::func_hide_chocolate_imagine(float) { shrinkBubble(imagine_chocolate_menu); }
void Hospital_View::func_hide_water_imagine(float) { shrinkBubble(imagine_water_menu); }

// Only one request should stand at a time, since the popup and the served picture are picked by
// testing the flags in turn. serveRequest therefore calls this before it sets a new one.
void Hospital_View::func_all_tag_zero() { food_request = coke_request = chocolate_request = 0; }

// Food, cola and chocolate are served from a popup; their bubbles differ only in what they set.
void Hospital_View::func_food_imagine_Action(Ref*) {
    serveRequest(imagine_food_menu, &Hospital_View::func_hide_food_imagine, food_request);
}
void Hospital_View::func_coke_imagine_Action(Ref*) {
    serveRequest(imagine_coke_menu, &Hospital_View::func_hide_coke_imagine, coke_request);
}
void Hospital_View::func_chocolate_imagine_Action(Ref*) {
    serveRequest(imagine_chocolate_menu, &Hospital_View::func_hide_chocolate_imagine, chocolate_request);
}

// Common path of the three bubbles that lead to a popup. request refers to one of the flags that
// func_all_tag_zero clears, so it has to be set after that call, and before
// func_create_popup_layer, which reads the flags to pick its menu.
void Hospital_View::serveRequest(QorButton* bubble, void (Hospital_View::*hide)(float), int32_t& request) {
    func_Setting_Button_Disable();
    notepad_menu->setEnabled(false);
    // Below the popup; nothing raises them again.
    joystick->setLocalZOrder(6);
    joystick_base->setLocalZOrder(5);
    plaster_menu->setLocalZOrder(5);
    plaster_menu->setEnabled(false);
    plate->setLocalZOrder(4);
    func_all_tag_zero();
    // The hide planned for 4 s would otherwise run shrinkBubble again, whose first step brings the
    // tapped bubble back to full size.
    unschedule(hide);
    bubble->setEnabled(false);
    request = 1;
    audio().playEffect("other button.mp3");
    shrinkBubble(bubble);
    func_create_popup_layer();
    unschedule(&Hospital_View::func_Random_Food);
}

void Hospital_View::func_create_popup_layer() {
    // Chocolate is what remains when neither of the other flags is 1, so the request must be set
    // before the call.
    const Menu6& m = food_request == 1 ? kFood : coke_request == 1 ? kCoke : kChocolate;
    // The last opening's nodes stay in the scene, unused; only the current ones keep the names.
    if (food_popup) food_popup->setName("");
    // The entries are null before the first opening, hence the tests.
    for (int d = 1; d <= kFoodOptions; ++d) {
        if (food_option_item[size_t(d)]) food_option_item[size_t(d)]->setName("");
        if (food_option_menu[size_t(d)]) food_option_menu[size_t(d)]->setName("");
    }

    const Vec2 centre = designPoint(384, 512);
    food_popup = QorImage::imageAdd(this, m.popup, centre.x, centre.y);
    food_popup->setName("food_popup");
    food_popup->setScale(0);
    food_popup->setLocalZOrder(kPopupZ);
    for (int d = 1; d <= kFoodOptions; ++d) {
        const std::string picture = numbered(m.option, d);
        QorButtonImage* item = QorButtonImage::imageAdd(picture, picture, this, &Hospital_View::func_popup_bandage_touch);
        item->setName(numbered("food_option_item_%d", d));
        item->setScale(0);
        item->setTag(d);
        const Vec2 parked = designPoint(kParkX, kParkY);
        QorButton* menu = QorButton::btnAdd(item, this, parked.x, parked.y);
        menu->setName(numbered("food_option_menu_%d", d));
        menu->setLocalZOrder(kOptionZ);
        // Option 4 of kFood takes at[3] and so lies at 224, 400.
        placeAt(menu, m.at[d - 1].x, m.at[d - 1].y);
        food_option_item[size_t(d)] = item;
        food_option_menu[size_t(d)] = menu;
    }
    // Called once the panel and its options exist, because it starts their growth.
    func_popup_bandages();
    // func_popup_bandages enables only the bandage menus, so the food options are switched on
    // here, after it.
    for (int d = 1; d <= kFoodOptions; ++d) food_option_menu[size_t(d)]->setEnabled(true);
}

// Water needs no popup and sets no request flag: the glass appears at once, and the 15 s cycle is
// left running.
void Hospital_View::func_water_imagine_Action(Ref*) {
    const ScaleFactors s = scaleFactors();
    audio().playEffect("other button.mp3");
    shrinkBubble(imagine_water_menu);
    unschedule(&Hospital_View::func_hide_water_imagine);
    imagine_water_menu->setEnabled(false);
    // The last drink left the water at scale 0, so its full size is restored before it shrinks
    // again over 2.5 s.
    water_sprite->setScale(s.fx, s.fy);
    water_sprite->setVisible(true);
    glass_sprite->setVisible(true);
    placeAt(glass_sprite, 430, 515);
    placeAt(water_sprite, 425, 550);
    // The glass empties as he drinks.
    water_sprite->runAction(ScaleTo::create(2.5f, 0));
    audio().playEffect("SIP.mp3");
    scheduleOnce(&Hospital_View::func_remove_glass_water, 4.0f);
}

// --- eating and drinking ends

void Hospital_View::func_remove_food(float) {
    // Chewing starts as the picture is parked, 5 s after the choice, and func_chewing_sound adds
    // the swallow 2 s later.
    audio().playEffect("Chewing.mp3");
    scheduleOnce(&Hospital_View::func_chewing_sound, 2.0f);
    park(food_use_sprite);
    food_request = 0;
}

void Hospital_View::func_remove_coke(float) {
    coke_use_sprite->stopAllActions();
    // Slides to x = 900 instead of being parked. The next serving stops its actions and places it
    // at 400, 500 again.
    coke_use_sprite->runAction(MoveTo::create(0.5f, designPoint(900, 500)));
    coke_request = 0;
}

void Hospital_View::func_remove_chocolate(float) {
    audio().playEffect("Bite.mp3");
    park(chocolate_use_sprite);
    chocolate_request = 0;
}

void Hospital_View::func_remove_glass_water(float) {
    // Glass and water get the same target and time, so they leave together;
    // func_water_imagine_Action puts both back for the next drink.
    for (QorImage* n : {glass_sprite, water_sprite}) {
        n->stopAllActions();
        n->runAction(MoveTo::create(0.5f, designPoint(900, 500)));
    }
}

void Hospital_View::func_chewing_sound(float) { audio().playEffect("Swallow.mp3"); }
void Hospital_View::func_drinking_sound(float) { audio().playEffect("SIP.mp3"); }
