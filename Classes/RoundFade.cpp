// The round-fade transition.
#include "RoundFade.h"

#include "core/actions.h"
#include "core/director.h"
#include "core/sprite.h"

using namespace moor;

// Swaps two scenes behind a mask sprite that shrinks to its own size and grows again, each taking
// half the duration. The scenes trade visibility between the halves, when the mask is smallest.
// The sequence's last callback ends the transition itself, which is why the automatic finish is
// switched off here.
RoundFade* RoundFade::create(float duration, Scene* incoming) {
    RoundFade* t = createAutoreleased<RoundFade>(TransitionKind::Custom, duration, incoming);
    if (t) t->setFinishesAtEnd(false);
    return t;
}

void RoundFade::onTransitionStart() {
    if (inScene()) inScene()->setVisible(false);
    const Size win = Director::instance().winSize();
    Sprite* mask = Sprite::create(kMaskPicture);
    mask->setName("round_fade_mask");
    mask->setPosition(win.width / 2, win.height / 2);
    mask->setScale(kOpenScale);
    // Above both scenes, so the mask covers whichever one is visible.
    addChild(mask, 2);
    const float half = duration() / 2;
    mask->runAction(Sequence::create(
        ScaleTo::create(half, 1.0f), CallFunc::create([this] {
            if (outScene()) outScene()->setVisible(false);
            if (inScene()) inScene()->setVisible(true);
        }),
        ScaleTo::create(half, kOpenScale), CallFuncN::create([this](Node* m) {
            m->removeFromParent();
            finish();
        })));
}
