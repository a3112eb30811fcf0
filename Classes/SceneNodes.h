// A scene's kept nodes as rows of a table, built by one loop that names each node after
// the field it is kept in, so scripts and tests can always address it by that name.
#pragma once

#include <cassert>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "AppGlobals.h"
#include "QorImage.h"
#include "base/math.h"

// How a row's sprite is scaled after it is placed.
enum class NodeScale {
    None,    // the picture's own size
    Design,  // k · (fx, fy): covers its design size, times the row's factor
};

template <class Scene>
struct NodeRow {
    QorImage* Scene::*field;
    const char* name;     // always the field's name: write rows with NODE_FIELD
    const char* picture;
    moor::Vec2 design;    // design point
    moor::Vec2 offset{};  // window points, added after scaling
    float lifts = 0;      // further offset up in multiples of I5_Height (negative: down)
    NodeScale scale = NodeScale::Design;
    float k = 1;
    float rotation = 0;
    int z = 0;
    bool hidden = false;
    bool flipX = false;
    // Set for a picture that depends on the game's state at build time; `picture` is then null.
    const char* (*pickPicture)() = nullptr;
};

// The field and its name in one go: `{NODE_FIELD(Gym_View, bg_image), "gym-bg.png", ...}`.
#define NODE_FIELD(Class, field) &Class::field, #field

// The pictures of `rows` as buildNodes picks them now: what a scene names to have them
// decoded ahead of its build.
template <class Scene>
void addRowPictures(std::span<const NodeRow<std::type_identity_t<Scene>>> rows,
                    std::vector<std::string>& out) {
    for (const NodeRow<Scene>& r : rows) out.emplace_back(r.pickPicture ? r.pickPicture() : r.picture);
}

// Creates every row's sprite in table order as a child of `scene` and stores it in its field.
// The scene alone names the row type, so a table or a part of one can be passed as it is.
template <class Scene>
void buildNodes(Scene* scene, std::span<const NodeRow<std::type_identity_t<Scene>>> rows) {
    const ScaleFactors s = scaleFactors();
    for (const NodeRow<Scene>& r : rows) {
        const moor::Vec2 p = designPoint(r.design.x, r.design.y);
        const float lift = r.lifts * float(I5_Height);
        assert((r.picture == nullptr) != (r.pickPicture == nullptr) && "one picture per row");
        const char* picture = r.pickPicture ? r.pickPicture() : r.picture;
        QorImage* node =
            QorImage::imageAdd(scene, picture, p.x + r.offset.x, p.y + r.offset.y + lift);
        node->setName(r.name);
        if (r.scale == NodeScale::Design) node->setScale(r.k * s.fx, r.k * s.fy);
        if (r.rotation != 0) node->setRotation(r.rotation);
        if (r.z != 0) node->setLocalZOrder(r.z);
        if (r.hidden) node->setVisible(false);
        if (r.flipX) node->setFlippedX(true);
        scene->*r.field = node;
    }
}
