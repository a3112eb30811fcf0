// Frame animations and the action that plays them.
#include "core/animation.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace moor {

namespace {
// Frames decoded on workers ahead of the one shown: a few frames' time covers a decode.
constexpr std::size_t kFramesAhead = 4;

// Asks for the textures of up to four frames after `shown`, wrapping at the end so a looping
// animation has its first frames ready again. The `k < n` limit stops the walk before it comes
// back to the shown frame: with 3 frames and `shown` = 2 it asks for frames 0 and 1 only.
void prefetchAfter(const std::vector<RefPtr<SpriteFrame>>& frames, std::size_t shown) {
    const std::size_t n = frames.size();
    for (std::size_t k = 1; k <= kFramesAhead && k < n; ++k)
        if (Texture2D* t = frames[(shown + k) % n]->texture()) t->prefetch();
}
}  // namespace

// One pass over the pattern: ordinary characters are copied, "%%" becomes one '%', and the first
// valid conversion takes the number. With index 7, "run_%03d.png" gives "run_007.png". A '%' at
// the very end of the pattern is copied as it is.
std::string frameFileName(std::string_view pattern, int index) {
    std::string out;
    out.reserve(pattern.size() + 8);
    bool converted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char ch = pattern[i];
        if (ch != '%' || i + 1 >= pattern.size()) {
            out += ch;
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%d" or "%0Nd" / "%Nd" with N of one or two digits.
        std::size_t j = i + 1;
        const bool zeroPad = pattern[j] == '0';
        if (zeroPad) ++j;
        int width = 0;
        std::size_t digits = 0;
        while (j < pattern.size() && digits < 2 && pattern[j] >= '0' && pattern[j] <= '9') {
            width = width * 10 + (pattern[j] - '0');
            ++j;
            ++digits;
        }
        // Only the '%' is written here and `i` stays on it, so the characters after it are copied
        // by the following rounds. In builds without assertions a second conversion therefore
        // appears in the name unchanged.
        if (j >= pattern.size() || pattern[j] != 'd' || converted) {
            assert(!converted && "frame pattern: more than one conversion");
            out += ch;  // not a conversion we make: kept literally
            continue;
        }
        const bool negative = index < 0;
        // Widened before negating, because the lowest int has no positive counterpart in int.
        std::string number = std::to_string(negative ? -int64_t(index) : int64_t(index));
        const std::size_t body = number.size() + (negative ? 1 : 0);
        const std::size_t pad = std::size_t(width) > body ? std::size_t(width) - body : 0;
        // The sign counts towards the width and stands before zeros but after spaces: -3 becomes
        // "-0003" with "%05d" and "   -3" with "%5d".
        if (zeroPad)
            number = std::string(negative ? "-" : "") + std::string(pad, '0') + number;
        else
            number = std::string(pad, ' ') + (negative ? "-" : "") + number;
        out += number;
        converted = true;
        i = j;
    }
    return out;
}

// --- Animation ----------------------------------------------------------------------

Animation* Animation::create() { return createAutoreleased<Animation>(); }

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delay, unsigned loops) {
    Animation* animation = create();
    for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
    animation->setDelayPerUnit(delay);
    animation->setLoops(loops);
    return animation;
}

Animation* Animation::createWithFilePattern(std::string_view pattern, int first, int last,
                                            float delay, unsigned loops) {
    Animation* animation = create();
    const int stepBy = first <= last ? 1 : -1;
    animation->frames_.reserve(std::size_t(std::abs(int64_t(last) - first)) + 1);
    // The counter is 64-bit and the exit test comes after the body, so `last` itself is included
    // and stepping past it cannot overflow even at the limits of int. From 3 to 1 the order is 3,
    // 2, 1; equal ends give one picture.
    for (int64_t i = first;; i += stepBy) {
        // Only the header is read now; each picture is decoded when first shown.
        if (Texture2D* texture = textureCache().addImageLazily(frameFileName(pattern, int(i)))) {
            auto frame = RefPtr<SpriteFrame>::adopt(new SpriteFrame());
            frame->init(texture, Rect({0, 0}, texture->contentSize()));
            animation->frames_.push_back(std::move(frame));
        }
        if (i == last) break;
    }
    animation->setDelayPerUnit(delay);
    animation->setLoops(loops);
    return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (frame) frames_.emplace_back(frame);
}

// Unlike createWithFilePattern, this goes through addImage rather than the lazy call, so the
// result can be reported to the caller.
bool Animation::addSpriteFrameWithFile(const std::string& file) {
    Texture2D* texture = textureCache().addImage(file);  // logs a missing picture once
    if (!texture) return false;
    // Built directly rather than autoreleased: long animations are rebuilt often.
    auto frame = RefPtr<SpriteFrame>::adopt(new SpriteFrame());
    frame->init(texture, Rect({0, 0}, texture->contentSize()));
    frames_.push_back(std::move(frame));
    return true;
}

// Computed in double and narrowed once at the end. A negative delay counts as zero. For example, 4
// frames at 0.1 s with 2 loops last 0.8 s.
float Animation::duration() const {
    const double units = double(std::max<std::size_t>(frames_.size(), 1)) * loops_;
    return float(units * std::max(delay_, 0.f));
}

// --- Animate ---------------------------------------------------------------------------

Animate* Animate::create(Animation* animation) {
    return createAutoreleased<Animate>(animation ? animation : Animation::create());
}

// `animation` must not be null here; create() swaps a null for an empty animation first. The
// length is worked out once at this point, so frames or delays changed on the shared animation
// afterwards are not passed on to the base class.
bool Animate::init(Animation* animation) {
    animation_ = animation;
    return ActionInterval::init(animation->duration());
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No real index equals -1, so the first update of each run sets a frame even if the sprite
    // already shows it.
    current_ = -1;
    const auto& frames = animation_->frames();
    if (!frames.empty() && dynamic_cast<Sprite*>(target)) {
        if (Texture2D* first = frames.front()->texture()) first->prefetch();
        prefetchAfter(frames, 0);
    }
}

// Turns progress `t` into a count of elapsed delays, then into a frame by taking it modulo the
// frame count. With 4 frames, 0.1 s delay and 2 loops, t = 0.625 is 0.5 s, so unit 5 of 8 and
// frame 1 of the second loop. A delay of zero or less goes straight to the last frame.
void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target());
    const auto& frames = animation_->frames();
    if (!sprite || frames.empty()) return;
    const std::size_t n = frames.size();
    std::size_t index = n - 1;  // at (or past) the end the last frame stays
    const double delay = animation_->delayPerUnit();
    if (t < 1 && delay > 0) {
        // Measured in seconds so that k steps of d land on frame k despite float rounding.
        const double seconds = std::max(double(t), 0.0) * duration();
        const double unit = std::floor((seconds + kActionTimeEpsilon) / delay);
        const double units = double(n) * animation_->loops();
        if (unit < units) index = std::size_t(unit) % n;
    }
    // Several steps usually fall within one frame's delay; only a change of index touches the
    // sprite and starts more prefetching.
    if (int(index) == current_) return;
    current_ = int(index);
    sprite->setSpriteFrame(frames[index].get());
    prefetchAfter(frames, index);
}

// The copy shares the same Animation object, so edits to that animation are seen by both actions.
Animate* Animate::clone() const { return create(animation_.get()); }

// Builds a new Animation that shares the sprite frames but has its own list, so adding frames to
// either one later leaves the other as it was.
Animate* Animate::reverse() const {
    std::vector<SpriteFrame*> frames;
    for (auto it = animation_->frames().rbegin(); it != animation_->frames().rend(); ++it)
        frames.push_back(it->get());
    return create(Animation::create(frames, animation_->delayPerUnit(), animation_->loops()));
}

}  // namespace moor
