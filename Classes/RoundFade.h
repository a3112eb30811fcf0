// The round fade: a round-hole mask closes over the outgoing scene and opens on the new one.
#pragma once

#include "core/transition.h"

class RoundFade : public moor::Transition {
public:
    static RoundFade* create(float duration, moor::Scene* incoming);
    const char* transitionName() const override { return "round_fade"; }

    static constexpr const char* kMaskPicture = "round_fade_mask.png";
    static constexpr float kOpenScale = 17;

protected:
    void onTransitionStart() override;
};
