// Tree shape: draw order, z changes, tags and names, removal, opacity and colour cascade.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace moor::tree_test {
namespace {

std::string order(const Node* parent) {
    std::string s;
    for (const Node* c : parent->children()) s += c->name();
    return s;
}

using NodeTree = TreeTest;

TEST_F(NodeTree, ChildrenDrawInAscendingZThenArrival) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> adds;  // name, z
        const char* expected;
    };
    const Case cases[] = {
        {"equal z keeps arrival", {{"a", 0}, {"b", 0}, {"c", 0}}, "abc"},
        {"lower z first", {{"a", 2}, {"b", 1}, {"c", 0}}, "cba"},
        {"negative z below", {{"a", 0}, {"b", -1}, {"c", 0}, {"d", -1}}, "bdac"},
        {"interleaved", {{"a", 5}, {"b", 0}, {"c", 5}, {"d", 0}}, "bdac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Node> parent(Node::create());
        for (const auto& [name, z] : c.adds) parent->addChild(Node::create(), z, std::string(name));
        EXPECT_EQ(order(parent.get()), c.expected);
    }
}

TEST_F(NodeTree, ChangingZPutsTheNodeLastAmongItsNewPeers) {
    struct Case {
        const char* what;
        const char* node;
        int z;
        const char* expected;
    };
    // a, b, c at z 0 and d, e at z 1.
    const Case cases[] = {
        {"same z changes nothing", "a", 0, "abcde"},
        {"to a peer z goes last of it", "a", 1, "bcdea"},
        {"to a lower peer z goes last of it", "e", 0, "abced"},
        {"lower z goes first", "c", -3, "cabde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Node> parent(Node::create());
        for (const char* n : {"a", "b", "c"}) parent->addChild(Node::create(), 0, std::string(n));
        for (const char* n : {"d", "e"}) parent->addChild(Node::create(), 1, std::string(n));
        parent->childByName(c.node)->setLocalZOrder(c.z);
        EXPECT_EQ(order(parent.get()), c.expected);
    }

    // Setting its own z again must not move a node to the end of its peers.
    RefPtr<Node> parent(Node::create());
    for (const char* n : {"a", "b", "c"}) parent->addChild(Node::create(), 0, std::string(n));
    parent->childByName("b")->setLocalZOrder(3);
    parent->childByName("b")->setLocalZOrder(0);
    EXPECT_EQ(order(parent.get()), "acb");
    parent->childByName("a")->setLocalZOrder(0);
    EXPECT_EQ(order(parent.get()), "acb");
}

TEST_F(NodeTree, TagsNamesAndLookups) {
    RefPtr<Node> root(Node::create());
    root->setName("root");
    Node* a = Node::create();
    Node* b = Node::create();
    Node* deep = Node::create();
    root->addChild(a, 0, 7);
    root->addChild(b, 0, std::string("b"));
    a->addChild(deep, 0, std::string("target"));
    b->addChild(Node::create(), 0, std::string("target"));

    EXPECT_EQ(Node::create()->tag(), kInvalidTag);
    EXPECT_NE(kInvalidTag, 0);
    EXPECT_EQ(root->childByTag(7), a);
    EXPECT_EQ(root->childByTag(kInvalidTag), nullptr);  // untagged nodes are not "tag 0" nor found
    EXPECT_EQ(b->tag(), kInvalidTag);

    // Adding with the default tag keeps a tag set earlier.
    Node* tagged = Node::create();
    tagged->setTag(0);
    root->addChild(tagged);
    EXPECT_EQ(tagged->tag(), 0);
    EXPECT_EQ(root->childByTag(0), tagged);

    EXPECT_EQ(root->childByName("target"), nullptr);  // direct children only
    EXPECT_EQ(root->findByName("target"), deep);      // depth first, in draw order
    EXPECT_EQ(root->findByName("root"), root.get());
    EXPECT_EQ(root->findByName("none"), nullptr);
    a->setLocalZOrder(1);  // now b's subtree comes first
    EXPECT_NE(root->findByName("target"), deep);
}

TEST_F(NodeTree, RemovingANonChildIsANoOpByPointerIdentity) {
    RefPtr<Node> parent(Node::create());
    RefPtr<Node> other(Node::create());
    Node* child = Node::create();
    Node* lookalike = Node::create();
    child->setTag(3);
    lookalike->setTag(3);
    child->setName("x");
    lookalike->setName("x");
    parent->addChild(child);
    other->addChild(lookalike);

    parent->removeChild(lookalike);  // same tag and name, another parent
    parent->removeChild(nullptr);
    EXPECT_EQ(parent->children().size(), 1u);
    EXPECT_EQ(lookalike->parent(), other.get());

    RefPtr<Node> keep(child);
    parent->removeChild(child);
    parent->removeChild(child);  // no longer a child
    child->removeFromParent();
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(keep->refCount(), 2u);  // ours and the pool's: the parent let go exactly once
}

TEST_F(NodeTree, RemovalFromExitHooksAndDuringWalksIsSafe) {
    Scene* scene = runScene();
    Probe* a = Probe::make(&log, "a");
    Probe* b = Probe::make(&log, "b");
    Probe* c = Probe::make(&log, "c");
    scene->addChild(a);
    scene->addChild(b);
    scene->addChild(c);
    // a's exit removes its siblings and itself again; the walk must not trip.
    struct Remover : Node {
        std::function<void()> hook;
        void onExit() override {
            Node::onExit();
            if (hook) hook();
        }
    };
    auto* r = createAutoreleased<Remover>();
    a->addChild(r);
    r->hook = [&] {
        scene->removeChild(b);
        a->removeFromParent();
    };
    scene->removeAllChildren();
    EXPECT_TRUE(scene->children().empty());

    // A guarded walk keeps removed entries in place (detached) until it ends.
    Node* x = Node::create();
    Node* y = Node::create();
    scene->addChild(x, 0, std::string("x"));
    scene->addChild(y, 0, std::string("y"));
    scene->lockChildren();
    std::size_t visited = 0;
    for (std::size_t i = 0; i < scene->children().size(); ++i) {
        Node* n = scene->children()[i];
        if (n->parent() != scene) continue;
        ++visited;
        if (n == x) scene->removeChild(y);
    }
    EXPECT_EQ(visited, 1u);
    EXPECT_EQ(scene->children().size(), 2u);
    EXPECT_EQ(y->parent(), nullptr);
    EXPECT_FALSE(y->isRunning());
    EXPECT_EQ(scene->childByName("y"), nullptr);
    scene->unlockChildren();
    EXPECT_EQ(order(scene), "x");
    frames(1);  // y released with the pool: ASan watches
}

TEST_F(NodeTree, HooksTravelTheSubtreeAndAttachFollowsAdd) {
    Scene* scene = Scene::create();
    Probe* parent = Probe::make(&log, "p");
    Probe* child = Probe::make(&log, "c");
    parent->logHooks = child->logHooks = true;
    parent->addChild(child);
    EXPECT_EQ(child->attachedTo, parent);
    scene->addChild(parent);
    EXPECT_TRUE(log.lines.empty());  // nothing runs until the scene does
    director().runWithScene(scene);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0:p.enter", "0:c.enter"}));
    EXPECT_TRUE(child->isRunning());

    // A child added to a running parent enters at once.
    Probe* late = Probe::make(&log, "late");
    late->logHooks = true;
    log.clear();
    child->addChild(late);
    EXPECT_EQ(log.lines, std::vector<std::string>{"0:late.enter"});
    EXPECT_EQ(late->scene(), scene);

    log.clear();
    parent->removeFromParent(false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0:p.exit", "0:c.exit", "0:late.exit"}));
    EXPECT_FALSE(late->isRunning());
    EXPECT_EQ(late->scene(), nullptr);
}

TEST_F(NodeTree, OpacityAndColourCascadeOnlyWhereSwitchedOn) {
    RefPtr<Node> parent(Node::create());
    Node* child = Node::create();
    Node* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);

    parent->setOpacity(128);
    parent->setColor({255, 0, 128});
    EXPECT_EQ(child->displayedOpacity(), 255);
    EXPECT_EQ(child->displayedColor(), (Color3B{255, 255, 255}));

    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->displayedOpacity(), 128);
    EXPECT_EQ(child->displayedColor(), (Color3B{255, 0, 128}));
    EXPECT_EQ(grandchild->displayedOpacity(), 255);  // the child does not cascade

    child->setOpacity(127);
    EXPECT_EQ(child->opacity(), 127);  // reads back what was set
    EXPECT_EQ(child->displayedOpacity(), 127 * 128 / 255);
    child->setCascadeOpacityEnabled(true);
    EXPECT_EQ(grandchild->displayedOpacity(), 127 * 128 / 255);

    // A child arriving under a cascading parent takes the parent's values; leaving drops them.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->displayedOpacity(), 128);
    RefPtr<Node> keep(late);
    parent->removeChild(late);
    EXPECT_EQ(late->displayedOpacity(), 255);
    EXPECT_EQ(late->displayedColor(), (Color3B{255, 255, 255}));

    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->displayedOpacity(), 127);
}

TEST_F(NodeTree, SceneDisplayNameComesFromItsLayer) {
    Scene* scene = Scene::create();
    EXPECT_EQ(scene->displayName(), "Scene");
    Probe* layer = Probe::make(nullptr, "layer");
    scene->addChild(layer, 5);
    scene->addChild(Node::create(), -1);  // drawn first, arrived second
    EXPECT_EQ(scene->displayName(), "Probe");
    scene->setDisplayName("Title");
    EXPECT_EQ(scene->displayName(), "Title");
}

}  // namespace
}  // namespace moor::tree_test
