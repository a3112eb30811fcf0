// The hospital's popups. Until the design popup exists a laid bandage takes the first
// design at once and is finished 4 s later, as a choice in the popup would do.
#include "Hospital_View.h"
#include "core/director.h"

using namespace moor;

namespace {
constexpr float kFinishDelay = 4.0f;
constexpr float kSparkleTime = 3.0f;
}  // namespace

void Hospital_View::func_create_popup_bandage_layer() {}

void Hospital_View::func_popup_bandages() {
    struct Pending {
        bool Hospital_View::*pending;
        QorImage* Hospital_View::*patch;
        int32_t Hospital_View::*done;
        void (Hospital_View::*finish)(float);
    };
    static const Pending kPending[] = {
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
    for (const Pending& p : kPending) {
        if (!(this->*p.pending)) continue;
        this->*p.pending = false;
        (this->*p.patch)->imageChange("bandage_use1.png");
        this->*p.done = 1;
        scheduleOnce(p.finish, kFinishDelay);
    }
    // As the popup's closing does: a waiting plaster cast keeps the tools locked.
    if (cast_pending != 1) func_Button_Enable();
}

void Hospital_View::func_Random_Food(float) {}

namespace {
ParticleNode* sparkleAt(Node* scene, Vec2 at) {
    ParticleNode* sparkle = ParticleNode::create("Dirt_Clining_Particals.plist");
    sparkle->setVisible(false);
    sparkle->setPosition(at);
    scene->addChild(sparkle);
    sparkle->runAction(Sequence::create(Show::create(), DelayTime::create(kSparkleTime), Hide::create()));
    return sparkle;
}
}  // namespace

void Hospital_View::func_remove_bandage1(float) {
    if (bandage_done_face != 1) return;
    audio().playEffect("band aid going down.mp3");
    park(bandage_patch_1);
    face_sparkle = sparkleAt(this, designPoint(500, 630));
    face_sparkle->setName("face_sparkle");
    done_flags[1] = true;
}

void Hospital_View::func_remove_bandage2(float) {
    for (auto [done, wound] : {std::pair{bandage_done_arm_left, arm_pain_left},
                               std::pair{bandage_done_leg_left, leg_wound_left}}) {
        if (done != 1) continue;
        audio().playEffect("band aid going down.mp3");
        park(bandage_patch_2);
        limb_sparkle = sparkleAt(this, wound->position());
        limb_sparkle->setName("limb_sparkle");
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
        limb_sparkle = sparkleAt(this, wound->position());
        limb_sparkle->setName("limb_sparkle");
        done_flags[3] = true;
        limb_sparkle_2 = 1;
    }
}
