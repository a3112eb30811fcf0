// What the runner, its checks and its contact sheet share: the running scene's nodes by
// name, their boxes and visibility, points between design space and the frame, and what
// a run reports (exit statuses, shot records).
#pragma once

#include <optional>
#include <string>

#include "base/math.h"

namespace moor {
class Node;
class Scene;
}  // namespace moor

namespace brindlemoor::runner {

enum ExitStatus { kOk = 0, kExpectFailed = 1, kBadInput = 2, kCannotStart = 3 };

struct ShotRecord {
    std::string path, label;
    double seconds = 0;
};

// A scene's name, else its first child's type, else its own ("none" for no scene).
std::string sceneDisplayName(const moor::Scene* scene);
moor::Node* findNode(moor::Scene* scene, const std::string& name);
// Shown: opaque enough, visible and unsquashed up to the root, and on the screen.
bool isNodeVisible(const moor::Node* node);
// The node's box on screen, in design points (y up).
moor::Rect screenBox(const moor::Node* node);
// The centre of the running scene's node `name` on screen; none without such a node.
std::optional<moor::Vec2> nodeCentre(const std::string& name);

// Design points (y up) to the frame's pixels (y down), as the platform reports a touch,
// and back, through the director's exact fit.
moor::Vec2 designToFrame(moor::Vec2 design);
moor::Vec2 frameToDesign(moor::Vec2 pixels);

}  // namespace brindlemoor::runner
