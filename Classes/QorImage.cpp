// The scene-building toolkit.
#include "QorImage.h"

#include <cmath>

#include "Classes/AppGlobals.h"
#include "core/director.h"
#include "core/transition.h"
#include "platform/audio.h"

using namespace moor;

// The design size is 1024 by 768, turned to 768 by 1024 for a portrait window. A 1920 by 1080
// window gives fx 1.875, fy 1.40625 and their mean f 1.640625. A square window divides both sides
// by 1024.
ScaleFactors scaleFactorsFor(Size window) {
    const float w = window.width, h = window.height;
    ScaleFactors s;
    s.fx = w / (w < h ? 768.0f : 1024.0f);
    s.fy = h / (w > h ? 768.0f : 1024.0f);
    s.f = (s.fx + s.fy) / 2;
    return s;
}

ScaleFactors scaleFactors() { return scaleFactorsFor(Director::instance().winSize()); }

Vec2 designPoint(float x, float y) {
    const ScaleFactors s = scaleFactors();
    return {s.fx * x, s.fy * y};
}

// Keeps the low eight bits of the whole part instead of clamping: 255.9 gives 255, 256 wraps to 0
// and 300 gives 44.
uint8_t alphaFromFloat(float a) {
    // Written as a negation so that NaN, which fails every comparison, gives 0 along with the
    // negatives.
    if (!(a >= 0)) return 0;
    // The limit is 2 to the 64th; converting a float that large to uint64_t would be undefined.
    if (a >= 18446744073709551616.0f) return 255;
    return uint8_t(uint64_t(a) & 0xffu);
}

// With a null parent the image is still made and placed, and attaching it is left to the caller.
QorImage* QorImage::imageAdd(Node* parent, const std::string& file, float x, float y) {
    QorImage* image = imageAdd(file);
    image->setPosition(x, y);
    if (parent) parent->addChild(image, 0);
    return image;
}

QorImage* QorImage::imageAdd(const std::string& file) {
    QorImage* image = createAutoreleased<QorImage>();
    image->setTexture(file);
    return image;
}

void QorImage::imageChange(const std::string& file) { setTexture(file); }

void QorImage::applyAlpha(float a) { setOpacity(alphaFromFloat(a)); }

QorButtonImage* QorButtonImage::create(const std::string& normalFile,
                                       const std::string& selectedFile, Callback callback) {
    return createAutoreleased<QorButtonImage>(normalFile, selectedFile, std::string(),
                                              std::move(callback));
}

// A null item gives an empty menu, not a null result, so the caller can use the return value
// either way.
QorButton* QorButton::btnAdd(MenuItem* item, Node* parent, float x, float y) {
    std::vector<MenuItem*> items;
    if (item) items.push_back(item);
    QorButton* menu = createAutoreleased<QorButton>(items);
    menu->setPosition(x, y);
    if (parent) parent->addChild(menu, 0);
    return menu;
}

MoveTo* QorMoveTo::applyMove(float duration, float x, float y) {
    return MoveTo::create(duration, {x, y});
}
ScaleTo* QorScaleTo::applyScale(float duration, float s) { return ScaleTo::create(duration, s); }
ScaleTo* QorScaleTo::applyScale(float duration, float sx, float sy) {
    return ScaleTo::create(duration, sx, sy);
}
RotateBy* QorRotateBy::applyRotate(float duration, float angle) {
    return RotateBy::create(duration, angle);
}
Sequence* QorSequence::applyWithTwoActions(FiniteTimeAction* a1, FiniteTimeAction* a2) {
    return Sequence::create(std::vector<FiniteTimeAction*>{a1, a2});
}
RepeatForever* QorRepeatForever::applyRepeatForever(FiniteTimeAction* a) {
    return RepeatForever::create(a);
}
DelayTime* QorDelayTime::applyDelayTime(float t) { return DelayTime::create(t); }
EaseBackIn* QorEaseBackIn::applyAction(FiniteTimeAction* a) { return EaseBackIn::create(a); }
EaseBackOut* QorEaseBackOut::applyAction(FiniteTimeAction* a) { return EaseBackOut::create(a); }
EaseOut* QorEaseOut::applyEaseOut(FiniteTimeAction* a, float rate) {
    return EaseOut::create(a, rate);
}
EaseBounceOut* QorEaseBounceOut::applyEaseBounceOut(FiniteTimeAction* a) {
    return EaseBounceOut::create(a);
}
FadeIn* QorFadeIn::applyFadeIn(float t) { return FadeIn::create(t); }

// A null scene leaves the running one in place.
void QorNavigation::presentView(Scene* scene) {
    if (scene) Director::instance().replaceScene(scene);
}

void QorNavigation::presentView(Scene* scene, int kind, float duration) {
    // An index outside 0 to kQorTransitionCount - 1 does nothing at all: the scene is not shown
    // without a transition instead.
    if (!scene || kind < 0 || kind >= kQorTransitionCount) return;
    if (Scene* t = Transition::createByIndex(kind, duration, scene))
        Director::instance().replaceScene(t);
}

// Only Squash has an effect, and the delay is ignored. With f at 2 the node goes to 1.8 by 2, then
// 2 by 1.8, then 2 by 2, taking three times the duration. It ends at f whatever its scale was
// before.
void QorActionEffects::QorEntryAction(Node* node, float duration, float /*delay*/, int effect) {
    if (!node || effect != int(ActionEffects::Squash)) return;
    const float f = scaleFactors().f;
    node->runAction(Sequence::create(ScaleTo::create(duration, 0.9f * f, f),
                                     ScaleTo::create(duration, f, 0.9f * f),
                                     ScaleTo::create(duration, f, f)));
}

// Any value of music other than 1 counts as off, here and in toggleSound().
const char* soundPicture() { return music == 1 ? "imgSoundOn.png" : "imgSoundOff.png"; }

// Flips the shared flag first, so the volumes and the returned picture name both describe the new
// state.
const char* toggleSound() {
    music = music == 1 ? 0 : 1;
    const float volume = music == 1 ? 1.0f : 0.0f;
    audio().setMusicVolume(volume);
    audio().setEffectsVolume(volume);
    return soundPicture();
}

void TapSound() { audio().playEffect("other button.mp3", EffectParams{false, 1.0f, 0.0f, 1.0f}); }

// The easing wraps the whole 0.4 second sequence, not each half. The node finishes at the window's
// factor f, so one resting at another scale would not get it back.
void TapEffectHelpr(Node* node) {
    if (!node) return;
    const float f = scaleFactors().f;
    node->runAction(EaseBackOut::create(
        Sequence::create(ScaleTo::create(0.2f, 1.1f * f), ScaleTo::create(0.2f, f))));
}

// Pulses without end around the scale the node has at the call. Calling it again in mid-pulse
// takes that moment's scale as the new base: at 1.05 the new pulse runs between 1.05 and 1.15. The
// 0.1 is added, not multiplied, so small nodes swing relatively more.
void ScaleInOutEffect(Node* node) {
    if (!node) return;
    const float sx = node->scaleX(), sy = node->scaleY();
    node->runAction(RepeatForever::create(Sequence::create(
        ScaleTo::create(0.5f, sx + 0.1f, sy + 0.1f), ScaleTo::create(0.5f, sx, sy))));
}
