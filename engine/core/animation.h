// Frame animations: a list of sprite frames with a delay, and the action that plays them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ref.h"
#include "core/actions.h"
#include "core/sprite.h"

namespace moor {

// `pattern` with its one integer conversion ("%d", or "%0Nd" zero-padded to N digits)
// replaced by `index`; "%%" stands for '%'. Plain substitution, never a printf format.
std::string frameFileName(std::string_view pattern, int index);

class Animation : public Ref {
public:
    static Animation* create();
    // Never null; null frames are left out.
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delay,
                             unsigned loops = 1);
    // Whole pictures `pattern` for first..last (inclusive, either direction), through the
    // texture cache; a missing picture is left out (logged once per name). Only the files'
    // headers are read: each picture is decoded when first shown, the next few ahead of
    // time on workers, and one that fails to decode then shows nothing (logged once).
    // Cheap once the pictures are cached.
    static Animation* createWithFilePattern(std::string_view pattern, int first, int last,
                                            float delay, unsigned loops = 1);
    Animation() = default;
    bool init() { return true; }

    void addSpriteFrame(SpriteFrame* frame);
    // False (and nothing added) when the picture is missing or corrupt.
    bool addSpriteFrameWithFile(const std::string& file);

    const std::vector<RefPtr<SpriteFrame>>& frames() const { return frames_; }
    std::size_t frameCount() const { return frames_.size(); }
    void setDelayPerUnit(float seconds) { delay_ = seconds; }
    float delayPerUnit() const { return delay_; }
    // How many times the frames play within one run of the action (at least once).
    void setLoops(unsigned loops) { loops_ = loops ? loops : 1; }
    unsigned loops() const { return loops_; }
    // Frames x delay x loops; an animation without frames lasts one delay per loop, so
    // that repeating it forever cannot spin.
    float duration() const;

private:
    std::vector<RefPtr<SpriteFrame>> frames_;
    float delay_ = 0;
    unsigned loops_ = 1;
};

// Plays an animation on a sprite. Frame k shows during [k d, (k + 1) d); the first step
// shows frame 0; at the end the last frame stays, even when a step jumps past it; each
// start begins again at frame 0. A frame change sets texture, rectangle and content size
// and keeps every other property. On a node that is not a sprite it does nothing.
class Animate : public ActionInterval {
public:
    // Never null; a null animation plays nothing.
    static Animate* create(Animation* animation);
    bool init(Animation* animation);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    Animate* clone() const override;
    Animate* reverse() const override;

    Animation* animation() const { return animation_.get(); }
    // The frame index last shown in this run (-1 before the first step).
    int currentFrameIndex() const { return current_; }

private:
    RefPtr<Animation> animation_;
    int current_ = -1;
};

}  // namespace moor
