// Node and point queries on the running scene.
#include "runner/scene_queries.h"

#include "core/director.h"
#include "core/node.h"

namespace brindlemoor::runner {

using moor::Director;
using moor::Node;
using moor::Vec2;

std::string sceneDisplayName(const moor::Scene* scene) {
    if (!scene) return "none";
    if (!scene->name().empty()) return scene->name();
    // The loop returns on its first pass, so it only fetches the first child when there is one; a
    // scene without children falls through to its own type.
    for (Node* child : scene->children()) return child->typeName();
    return scene->typeName();
}

Node* findNode(moor::Scene* scene, const std::string& name) {
    return scene ? scene->findByName(name) : nullptr;
}

moor::Rect screenBox(const Node* node) {
    const moor::Size s = node->contentSize();
    return node->nodeToWorldTransform().applyToRect({0, 0, s.width, s.height});
}

bool isNodeVisible(const Node* node) {
    if (node->opacity() == 0) return false;
    // Starts at the node itself and climbs to the root, so one hidden or zero-scaled parent is
    // enough to hide it; the opacity above is read from the node alone.
    for (const Node* n = node; n; n = n->parent()) {
        if (!n->isVisible() || n->scaleX() == 0 || n->scaleY() == 0) return false;
    }
    const moor::Size win = Director::instance().winSize();
    return screenBox(node).intersectsRect({0, 0, win.width, win.height});
}

std::optional<Vec2> nodeCentre(const std::string& name) {
    const Node* node = findNode(Director::instance().runningScene(), name);
    if (!node) return std::nullopt;
    return screenBox(node).center();
}

Vec2 designToFrame(Vec2 design) {
    const Director& d = Director::instance();
    const moor::Size win = d.winSize(), frame = d.frameSize();
    // With a 384x512 design window and a 768x1024 frame, (96, 384) becomes x = 96 * 768 / 384 =
    // 192 and y = (512 - 384) * 1024 / 512 = 256.
    return {design.x * frame.width / win.width,
            (win.height - design.y) * frame.height / win.height};
}

Vec2 frameToDesign(Vec2 pixels) {
    const Director& d = Director::instance();
    const Vec2 view = d.frameToView(pixels);
    return {view.x, d.winSize().height - view.y};
}

}  // namespace brindlemoor::runner
