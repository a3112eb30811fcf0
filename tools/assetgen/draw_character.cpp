// The hero: a round cartoon man drawn from a pose (joints found by two-bone IK), his gym
// equipment, his x-ray view, his head alone and the injury panels.
//
// Body coordinates (points, y up, origin at the picture centre) match where the hospital
// places wounds: head centre near (0, 104), elbows near (±78, -15), knees near (±27, -136),
// soles at -212.
#include <cairo.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "assetgen/draw.h"

namespace moor::assetgen {

namespace {

// Draws the hero by turning a pose into joints and painting body and props from back to front. An
// exercise function turns the frame's phase into a Pose with a hip, a lean and targets for hands
// and feet; drawFigure solves it and calls prop painters at set depths between the body parts.
// Props that must meet a hand solve the same pose again, so they follow the point the hand
// reaches, not the one it was asked to reach. The x-ray view uses the same solver, while the head
// picture skips it. The table at the end exposes the entry points, and unknown pose names throw.
constexpr double kPi = 3.14159265358979323846;
// Bone lengths in points. Unstretched, an arm reaches 106 and a leg 126; the solver stops half a
// point short so the joint keeps a definite side.
constexpr double kUpperArm = 54, kForearm = 52, kThigh = 62, kShin = 64;
constexpr double kHeadRadius = 64;
constexpr double kFloor = -212;

// Eases from 0 to 1 with no speed at either end: 0.25 gives about 0.16 and 0.5 gives 0.5. The
// clamp lets callers pass values outside 0..1, which several rely on.
double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
// One full swing for t from 0 to 1, back at 0 at the end, so a looping sequence joins up.
double wave(double t) { return std::sin(2 * kPi * t); }

// Middle joint of a two-bone limb from root to target; bend +1 or -1 picks the side.
Vec solve(Vec root, Vec target, double l1, double l2, int bend) {
    Vec d = target - root;
    double len = d.length();
    // Keeps the three sides a real triangle. For an arm the distance is held between 3 and 105.5,
    // which also keeps the division below away from zero.
    double minLen = std::fabs(l1 - l2) + 1, maxLen = l1 + l2 - 0.5;
    double dist = std::clamp(len, minLen, maxLen);
    double base = std::atan2(d.y, d.x);
    // Law of cosines for the angle at the root. An arm of 54 and 52 with its target 54 away gives
    // a cosine of about 0.54, so the elbow lies some 58 degrees off the straight line.
    double cosA = (l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist);
    double a = std::acos(std::clamp(cosA, -1.0, 1.0));
    // A bend of +1 turns counter-clockwise from the line between root and target. For a limb
    // hanging down that moves the joint to the right, for one pointing up to the left, so poses
    // that raise the hands have to choose the sign again.
    double ang = base + bend * a;
    return {root.x + l1 * std::cos(ang), root.y + l1 * std::sin(ang)};
}

// Pulls a target that is too far back along its line from the root, keeping the direction. A
// target within range comes back unchanged, and a zero length returns early.
Vec reach(Vec root, Vec target, double maxLen) {
    Vec d = target - root;
    double len = d.length();
    if (len <= maxLen || len == 0) return target;
    return root + d * (maxLen / len);
}

enum class Face { Happy, Grin, Effort, Strain, Hurt, Blink, Wow };

// A word that matches none of these, "happy" included, gives the happy face.
Face faceFrom(const std::string& s) {
    if (s == "grin") return Face::Grin;
    if (s == "effort") return Face::Effort;
    if (s == "strain") return Face::Strain;
    if (s == "hurt") return Face::Hurt;
    if (s == "blink") return Face::Blink;
    if (s == "wow") return Face::Wow;
    return Face::Happy;
}

// The defaults describe the hero standing and facing the viewer. Hands and feet are targets, which
// solvePose may pull in when a limb is too short. Positions are in picture points and angles in
// degrees.
struct Pose {
    Vec hip{0, -78};
    double lean = 0;  // torso rotation, degrees counter-clockwise
    double breathe = 0;
    Vec headShift{0, 0};
    double headTilt = 0;
    Vec handL{-84, -68}, handR{84, -68};  // L is the hand on the screen's left
    int bendL = -1, bendR = 1;            // elbow side
    // A set elbow or knee is used exactly as given and the solver is skipped, so bone lengths are
    // not enforced and whoever sets it must keep it plausible.
    bool elbowLSet = false, elbowRSet = false;
    Vec elbowL, elbowR;
    Vec footL{-28, -198}, footR{28, -198};
    int kneeBendL = -1, kneeBendR = 1;  // knees outwards
    bool kneeLSet = false, kneeRSet = false;
    Vec kneeL, kneeR;
    bool profileLegs = false;  // legs seen from the side, toes towards +x
    bool profileArms = false;  // one arm behind the body (side views)
    double hipSpread = 27;
    Face face = Face::Happy;
    bool gloves = false;
    bool sweat = false;
    double shoeAngleL = 0, shoeAngleR = 0;
    double legScale = 1;  // longer legs where a lying pose needs them
    // Arms may stretch up to this factor to hold a bar above the big head.
    double armStretch = 1;
};

struct Look {
    Rgba skin, skinShade, shirt, stripe, shorts, shoe, sole, hair, band, sock, cheek, glove;
};

Look lookFrom(const Canvas& c) {
    const Palette& p = c.palette();
    // Filled by position, so the order here has to follow the fields of Look.
    return {p.get("skin"),   p.get("skin").darker(0.12),
            p.get("shirt"),  p.get("white"),
            p.get("shorts"), p.get("shoe"),
            p.get("white"),  p.get("hair"),
            p.get("band"),   p.get("white"),
            p.get("pink"),   p.get("red")};
}

// The solved positions in picture coordinates, after reach limits and stretching.
struct Joints {
    Vec neck, headC, shoulderL, shoulderR, hipL, hipR;
    Vec elbowL, elbowR, handL, handR, kneeL, kneeR, footL, footR;
};

Joints solvePose(const Pose& pose) {
    Joints j;
    // Body points are given relative to the hip, turned by the lean and then moved to the hip.
    // With the default hip at y -78 the shoulders come to 26 and the head centre to 104.
    auto torso = [&](Vec local) { return pose.hip + rotated(local, pose.lean); };
    j.shoulderL = torso({-50, 104 + pose.breathe});
    j.shoulderR = torso({50, 104 + pose.breathe});
    // Seen from the side the shoulders nearly line up, 8 points either side of the spine instead
    // of 50.
    if (pose.profileArms) {
        j.shoulderL = torso({-8, 102 + pose.breathe});
        j.shoulderR = torso({8, 102 + pose.breathe});
    }
    j.neck = torso({0, 118 + pose.breathe});
    // The shift is added after the lean, so it moves the head in picture directions however the
    // torso is turned.
    j.headC = torso({0, 182 + pose.breathe}) + pose.headShift;
    double spread = pose.profileLegs ? 8 : pose.hipSpread;
    j.hipL = torso({-spread, 0});
    j.hipR = torso({spread, 0});
    auto arm = [&](Vec shoulder, Vec target, int bend, bool elbowSet, Vec elbow, Vec& hand,
                   Vec& joint) {
        // Stretches both arm bones by just enough to meet the target, up to armStretch. A hand
        // wanted 158.25 points away needs a factor of 1.5; with a limit of 1.8 it gets there,
        // while with the default of 1 it is pulled back to 105.5.
        double k = std::clamp((target - shoulder).length() / (kUpperArm + kForearm - 0.5), 1.0,
                              std::max(1.0, pose.armStretch));
        hand = reach(shoulder, target, (kUpperArm + kForearm) * k - 0.5);
        joint = elbowSet ? elbow : solve(shoulder, hand, kUpperArm * k, kForearm * k, bend);
    };
    arm(j.shoulderL, pose.handL, pose.bendL, pose.elbowLSet, pose.elbowL, j.handL, j.elbowL);
    arm(j.shoulderR, pose.handR, pose.bendR, pose.elbowRSet, pose.elbowR, j.handR, j.elbowR);
    double thigh = kThigh * pose.legScale, shin = kShin * pose.legScale;
    // Legs do not stretch by themselves; legScale lengthens both bones beforehand. The knee is
    // then solved from the reached foot, not the target, so the shin ends where the shoe is drawn.
    j.footL = reach(j.hipL, pose.footL, thigh + shin - 0.5);
    j.footR = reach(j.hipR, pose.footR, thigh + shin - 0.5);
    j.kneeL = pose.kneeLSet ? pose.kneeL : solve(j.hipL, j.footL, thigh, shin, pose.kneeBendL);
    j.kneeR = pose.kneeRSet ? pose.kneeR : solve(j.hipR, j.footR, thigh, shin, pose.kneeBendR);
    return j;
}

// Drawn around the foot point and turned about it. The side view has its toes towards +x whatever
// dir says; dir only pushes the front view 6 points outwards.
void drawShoe(Canvas& c, const Look& look, Vec foot, double dir, double angle, bool profile) {
    c.save();
    c.translate(foot);
    c.rotate(angle);
    if (profile) {
        c.path("M-14 10 C-16 -4 -12 -14 0 -14 L26 -14 C34 -14 36 -4 28 2 C18 8 8 12 -14 10 Z");
        c.fillInk(look.shoe, 3.5);
        c.roundRect(10, -12, 44, 6, 3);
        c.fill(look.sole);
        c.line({4, 2}, {14, 6}, look.sole, 3);
    } else {
        c.translate(dir * 6, 0);
        c.ellipse(0, -2, 22, 14);
        c.fillInk(look.shoe, 3.5);
        c.roundRect(0, -12, 40, 7, 3.5);
        c.fillInk(look.sole, 2.5);
        c.line({-6, 4}, {6, 4}, look.sole, 3);
    }
    c.restore();
}

void drawLeg(Canvas& c, const Look& look, Vec hip, Vec knee, Vec foot, double dir, double angle,
             bool profile, bool far) {
    Rgba skin = far ? look.skin.darker(0.1) : look.skin;
    c.tube({hip, knee, foot}, 30, skin, 4);
    // The sock starts 72 percent of the way down the shin. It has the leg's own width and no
    // outline, so it recolours the skin but leaves the ink edge of the first tube showing.
    Vec sockTop = lerp(knee, foot, 0.72);
    c.tube({sockTop, foot}, 30, look.sock, 0);
    c.line(sockTop + Vec{-13, 0}, sockTop + Vec{13, 0}, look.band, 4);
    drawShoe(c, look, foot + Vec{0, -8}, dir, angle, profile);
}

void drawArm(Canvas& c, const Look& look, Vec shoulder, Vec elbow, Vec hand, bool gloves,
             bool far) {
    // The far limb is a tenth darker, which separates it from the near one where they overlap.
    Rgba skin = far ? look.skin.darker(0.1) : look.skin;
    c.tube({shoulder, elbow, hand}, 25, skin, 4);
    Vec cuff = lerp(elbow, hand, 0.7);
    // The wristband works like the sock: a plain stroke of the arm's width laid inside the outline
    // already drawn.
    c.tube({cuff, lerp(elbow, hand, 0.85)}, 25, look.band, 0);
    if (gloves) {
        c.circle(hand.x, hand.y, 22);
        c.fillInk(far ? look.glove.darker(0.15) : look.glove, 4);
        c.gloss(hand.x - 6, hand.y + 8, 10, 7, 0.55);
    } else {
        c.circle(hand.x, hand.y, 14);
        c.fillInk(skin, 4);
    }
}

// Uses the same hip and lean as solvePose, and the shirt's top corners at (±50, 104 + breathe) are
// the front view's shoulder offsets. Change one and the arms come away from the body.
void drawTorso(Canvas& c, const Look& look, const Pose& pose) {
    c.save();
    c.translate(pose.hip);
    c.rotate(pose.lean);
    double b = pose.breathe;
    // Shorts.
    c.path(
        "M-50 -4 C-54 -26 -46 -40 -34 -40 L-6 -40 L0 -26 L6 -40 L34 -40 C46 -40 54 -26 50 -4 "
        "C30 8 -30 8 -50 -4 Z");
    c.fillInk(look.shorts, 4);
    c.line({-46, -34}, {-22, -36}, look.stripe.alpha(0.8), 4);
    c.line({46, -34}, {22, -36}, look.stripe.alpha(0.8), 4);
    // Round body in a tank top.
    c.path("M-50 " + std::to_string(104 + b) +
           " C-64 80 -66 30 -56 6 C-44 -14 44 -14 56 6 C66 30 64 80 50 " + std::to_string(104 + b) +
           " C30 " + std::to_string(118 + b) + " -30 " + std::to_string(118 + b) + " -50 " +
           std::to_string(104 + b) + " Z");
    c.fillInk(look.shirt, 4);
    c.path("M-30 " + std::to_string(112 + b) + " C-18 " + std::to_string(92 + b) + " 18 " +
           std::to_string(92 + b) + " 30 " + std::to_string(112 + b));
    c.stroke(look.skin, 9);
    c.path("M-56 40 C-20 30 20 30 56 40");
    c.stroke(look.stripe, 7);
    // The star moves half as far as the shoulders, because breathing lifts the top of the shirt
    // while its lower edge stays put.
    c.star(0, 62 + b * 0.5, 5, 17, 7.5);
    c.fillInk(c.palette().get("yellow"), 3);
    c.gloss(-26, 80, 18, 18, 0.3);
    c.restore();
}

// Works in head coordinates with the origin at the centre of the face. Eyes, brows and cheeks are
// drawn once per side, with s as the mirror sign.
void drawFace(Canvas& c, const Look& look, Face face, bool sweat) {
    const Palette& p = c.palette();
    Rgba ink = c.ink();
    // Eyes.
    for (int s : {-1, 1}) {
        double ex = s * 24, ey = 10;
        switch (face) {
            case Face::Effort:
            case Face::Blink:
                // These arcs go straight to cairo, so each needs its own sub-path or a line would
                // run in from the current point. With y up, angles between 0 and pi give an arch,
                // here a closed lid.
                cairo_new_sub_path(c.cr());
                cairo_arc(c.cr(), ex, ey - 4, 11, kPi * 0.15, kPi * 0.85);
                c.stroke(ink, 5);
                break;
            case Face::Strain:
                c.polyline({{ex - s * 10, ey + 8}, {ex + s * 8, ey}, {ex - s * 10, ey - 8}});
                c.stroke(ink, 5);
                break;
            case Face::Hurt:
                // Squeezed shut, "> <", with tears running down the cheeks.
                c.polyline({{ex + s * 10, ey + 9}, {ex - s * 9, ey}, {ex + s * 10, ey - 9}});
                c.stroke(ink, 5.5);
                c.path("M" + std::to_string(ex + s * 8) + " " + std::to_string(ey - 8) + " C" +
                       std::to_string(ex + s * 14) + " " + std::to_string(ey - 24) + " " +
                       std::to_string(ex + s * 8) + " " + std::to_string(ey - 36) + " " +
                       std::to_string(ex + s * 16) + " " + std::to_string(ey - 52));
                c.stroke(ink, 11);
                // The tear's path is built again because the first stroke used it up. Strokes of
                // 11 and then 6 points leave 2.5 points of ink on either side.
                c.path("M" + std::to_string(ex + s * 8) + " " + std::to_string(ey - 8) + " C" +
                       std::to_string(ex + s * 14) + " " + std::to_string(ey - 24) + " " +
                       std::to_string(ex + s * 8) + " " + std::to_string(ey - 36) + " " +
                       std::to_string(ex + s * 16) + " " + std::to_string(ey - 52));
                c.stroke(p.get("sky").lighter(0.25), 6);
                c.path("M" + std::to_string(s * 74) + " 22 C" + std::to_string(s * 66) + " 12 " +
                       std::to_string(s * 68) + " 4 " + std::to_string(s * 74) + " 4 C" +
                       std::to_string(s * 80) + " 4 " + std::to_string(s * 82) + " 12 " +
                       std::to_string(s * 74) + " 22 Z");
                c.fillInk(p.get("sky").lighter(0.25), 2.5);
                break;
            default:
                c.ellipse(ex, ey, 13, 16);
                c.fillInk(p.get("white"), 3.5);
                // The offset is not mirrored, so both pupils look the same way. The wow face has
                // smaller ones.
                c.circle(ex + 3, ey - 2, face == Face::Wow ? 5.5 : 7.5);
                c.fill(ink);
                c.circle(ex + 6, ey + 2, 2.6);
                c.fill(p.get("white"));
                break;
        }
        // Brows.
        // Hurt brows rise in the middle (sad); effort brows frown.
        double tilt = face == Face::Hurt                             ? s * 7
                      : face == Face::Strain || face == Face::Effort ? s * 5
                                                                     : 0;
        // Tilt carries the side's sign, so the brows mirror each other. For a hurt face the inner
        // ends rise to 42 and the outer ends drop to 28.
        c.line({ex - 10, ey + 25 + tilt}, {ex + 10, ey + 25 - tilt}, look.hair.darker(0.2), 5);
        c.ellipse(s * 42, -14, 11, 7);
        c.fill(look.cheek.alpha(0.55));
    }
    c.ellipse(0, -6, 7, 6);
    c.fill(look.skinShade);
    // Mouth.
    switch (face) {
        case Face::Happy:
        case Face::Blink:
            cairo_new_sub_path(c.cr());
            // Angles between pi and 2 pi trace the lower part of the circle, which with y up is a
            // smile.
            cairo_arc(c.cr(), 0, -18, 17, kPi * 1.15, kPi * 1.85);
            c.stroke(ink, 5);
            break;
        case Face::Grin:
            c.path("M-22 -18 C-20 -44 20 -44 22 -18 Z");
            c.fillInk(p.get("red").darker(0.25), 4);
            c.ellipse(0, -34, 9, 5);
            c.fill(p.get("pink"));
            c.roundRect(0, -20, 30, 6, 2);
            c.fill(p.get("white"));
            break;
        case Face::Effort:
            c.roundRect(0, -26, 38, 16, 7);
            c.fillInk(p.get("white"), 4);
            c.line({-18, -26}, {18, -26}, ink, 2.5);
            break;
        case Face::Strain:
        case Face::Wow:
            c.ellipse(0, -28, 12, 14);
            c.fillInk(p.get("red").darker(0.25), 4);
            break;
        case Face::Hurt:
            // Wailing: a wide mouth open and turned down.
            c.path("M-24 -40 C-22 -14 22 -14 24 -40 C12 -34 -12 -34 -24 -40 Z");
            c.fillInk(p.get("red").darker(0.35), 4);
            c.ellipse(0, -35, 9, 4);
            c.fill(p.get("pink"));
            break;
    }
    if (sweat) {
        c.path("M58 40 C52 28 54 20 60 20 C66 20 68 28 58 40 Z");
        c.fillInk(p.get("sky").lighter(0.4), 3);
    }
}

// Tilts about the centre of the head and paints from back to front. The ears come first so that
// the face disc hides their inner parts, leaving about 12 points showing, and the headband goes
// over the lower edge of the hair.
void drawHead(Canvas& c, const Look& look, Vec centre, double tilt, Face face, bool sweat) {
    c.save();
    c.translate(centre);
    c.rotate(tilt);
    for (int s : {-1, 1}) {
        c.circle(s * 62, 0, 14);
        c.fillInk(look.skin, 4);
    }
    c.circle(0, 0, kHeadRadius);
    c.fillInk(look.skin, 4.5);
    // Hair tuft and headband.
    c.path(
        "M-52 30 C-50 70 -10 78 0 66 C6 84 30 80 36 66 C50 72 62 50 54 30 C30 44 -30 44 -52 30 Z");
    c.fillInk(look.hair, 4);
    c.path("M-60 24 C-30 42 30 42 60 24 L58 10 C30 26 -30 26 -58 10 Z");
    c.fillInk(look.band, 3.5);
    c.gloss(-24, 28, 22, 14, 0.25);
    drawFace(c, look, face, sweat);
    c.restore();
}

using PropFn = std::function<void(Canvas&)>;

// Fixes the depth order for the whole figure: behind, legs, far arm, between, torso, head, near
// arms, front. Prop painters run in picture coordinates and an empty one is skipped. They are
// called during this function, so they may capture the caller's locals by reference.
void drawFigure(Canvas& c, const Pose& pose, const PropFn& behind = {}, const PropFn& between = {},
                const PropFn& front = {}) {
    Look look = lookFrom(c);
    Joints j = solvePose(pose);
    if (behind) behind(c);
    bool prof = pose.profileLegs;
    // In profile the left leg counts as the far one and is darkened; from the front the shoes
    // point away from each other.
    double dirL = prof ? 1 : -1, dirR = 1;
    drawLeg(c, look, j.hipL, j.kneeL, j.footL, dirL, pose.shoeAngleL, prof, prof);
    drawLeg(c, look, j.hipR, j.kneeR, j.footR, dirR, pose.shoeAngleR, prof, false);
    // The left arm is drawn exactly once: here, under the torso, when seen from the side, or after
    // the head when seen from the front.
    if (pose.profileArms) drawArm(c, look, j.shoulderL, j.elbowL, j.handL, pose.gloves, true);
    if (between) between(c);
    drawTorso(c, look, pose);
    drawHead(c, look, j.headC, pose.headTilt, pose.face, pose.sweat);
    if (!pose.profileArms) drawArm(c, look, j.shoulderL, j.elbowL, j.handL, pose.gloves, false);
    drawArm(c, look, j.shoulderR, j.elbowR, j.handR, pose.gloves, false);
    if (front) front(c);
}

// ---- Equipment -------------------------------------------------------------------------

struct Bike {
    // The saddle sits just under the shorts, so it shows that he is sitting.
    Vec seat{-52, -104}, crank{8, -150}, bars{88, 8};
    // Radius of the pedal circle. The crank drawing and the cycling pose both use it, which keeps
    // the shoes on the pedals.
    double crankR = 30;
};

// Paints what belongs behind the rider. The cranks are left to bikeCrank, because the two sides
// lie at different depths.
void bikeBack(Canvas& c, const Bike& b, double crankAngle) {
    const Palette& p = c.palette();
    Rgba frame = p.get("red"), metal = p.get("silver");
    c.roundRect(-10, kFloor + 6, 300, 16, 8);
    c.fillInk(p.get("navy"), 4);
    for (double x : {-140.0, 130.0}) {
        c.roundRect(x, kFloor + 6, 40, 22, 8);
        c.fillInk(p.get("navy").lighter(0.2), 3.5);
    }
    // Flywheel.
    c.circle(98, -150, 52);
    c.fillInk(metal, 4.5);
    c.circle(98, -150, 38);
    c.fillInk(metal.darker(0.15), 3);
    c.save();
    c.translate(98, -150);
    // The angle arrives in radians and rotate takes degrees. The wheel turns one and a half times
    // for one turn of the cranks.
    c.rotate(-crankAngle * 180 / kPi * 1.5);
    for (int k = 0; k < 3; ++k) {
        // The rotations add up, and each line is a full diameter, so three of them at 60 degrees
        // look like six spokes.
        c.rotate(60);
        c.line({-34, 0}, {34, 0}, metal.lighter(0.3), 4);
    }
    c.restore();
    c.circle(98, -150, 8);
    c.fillInk(p.get("yellow"), 3);
    c.tube({{-120, kFloor + 12}, {b.seat.x + 6, b.seat.y - 14}}, 14, frame, 4);
    c.tube({{b.crank.x, b.crank.y}, {78, -8}, {b.bars.x, b.bars.y}}, 14, frame, 4);
    c.tube({{b.crank.x, b.crank.y}, {98, -150}}, 10, frame, 4);
    c.tube({{130, kFloor + 12}, {98, -150}}, 12, frame, 4);
    c.roundRect(b.seat.x, b.seat.y - 8, 64, 18, 9);
    c.fillInk(p.get("navy"), 4);
    c.tube({{b.bars.x - 6, b.bars.y}, {b.bars.x + 22, b.bars.y + 8}}, 10, p.get("navy"), 4);
    c.roundRect(b.bars.x + 6, b.bars.y + 36, 34, 24, 6);
    c.fillInk(p.get("xray"), 3.5);
    c.line({b.bars.x - 4, b.bars.y + 34}, {b.bars.x + 14, b.bars.y + 38},
           p.get("green").lighter(0.3), 3);
}

void bikeCrank(Canvas& c, const Bike& b, double angle, bool nearSide) {
    const Palette& p = c.palette();
    // The pedal's place turns with the crank, but the pedal itself is drawn without rotation and
    // stays level under the shoe.
    Vec pedal = b.crank + Vec{std::cos(angle), std::sin(angle)} * b.crankR;
    c.tube({b.crank, pedal}, 8, p.get("silver").darker(nearSide ? 0 : 0.2), 3);
    c.roundRect(pedal.x, pedal.y, 26, 8, 3);
    c.fillInk(p.get("navy"), 3);
    // The hub cap belongs to the near side, which is painted later, so it covers the inner ends of
    // both arms.
    if (nearSide) {
        c.circle(b.crank.x, b.crank.y, 12);
        c.fillInk(p.get("silver"), 3.5);
    }
}

Pose cyclingPose(double angle, Face face) {
    Bike b;
    Pose pose;
    pose.profileLegs = true;
    // Hangs the hip on the saddle's position, so moving the seat in Bike moves the rider with it.
    pose.hip = {b.seat.x + 8, b.seat.y + 38};
    pose.profileArms = true;  // the far arm behind the body, both hands on the bars
    pose.lean = -16;
    Vec pedalNear = b.crank + Vec{std::cos(angle), std::sin(angle)} * b.crankR;
    // The far pedal is half a turn from the near one.
    Vec pedalFar = b.crank + Vec{std::cos(angle + kPi), std::sin(angle + kPi)} * b.crankR;
    // The foot point is an ankle, with the shoe drawn below it, so it is held 12 points above the
    // pedal.
    pose.footR = pedalNear + Vec{0, 12};
    pose.footL = pedalFar + Vec{0, 12};
    pose.kneeBendL = 1;
    pose.kneeBendR = 1;
    pose.handL = b.bars + Vec{-6, 4};
    pose.handR = b.bars + Vec{6, 0};
    pose.bendL = -1;
    pose.bendR = -1;
    pose.face = face;
    return pose;
}

void drawCycling(Canvas& c, double angle, Face face, double wave) {
    Bike b;
    Pose pose = cyclingPose(angle, face);
    if (wave > 0) {
        // Two sways of 30 points either side of x = 40 while wave goes from 0 to 1. The target
        // lies beyond the arm's length, so solvePose pulls it in and the arm is straight while he
        // waves.
        pose.handR = {40 + 30 * std::sin(wave * 2 * kPi * 2), 150};
        pose.bendR = 1;
    }
    drawFigure(
        c, pose,
        [&](Canvas& cc) {
            bikeBack(cc, b, angle);
            // The far crank goes behind both legs; the near one is painted after the legs and
            // before the torso.
            bikeCrank(cc, b, angle + kPi, false);
        },
        [&](Canvas& cc) { bikeCrank(cc, b, angle, true); });
}

// Called twice for a frame: first for the post, console and rail behind the runner, then with
// front set for the deck, which covers the lower edge of his shoes.
void treadmill(Canvas& c, bool front, double beltPhase) {
    const Palette& p = c.palette();
    if (!front) {
        c.tube({{150, kFloor + 20}, {130, 30}}, 14, p.get("silver"), 4);
        c.roundRect(136, 46, 84, 44, 10);
        c.fillInk(p.get("navy"), 4);
        c.roundRect(136, 48, 60, 26, 5);
        c.fillInk(p.get("xray"), 3);
        c.line({116, 48}, {128, 52}, p.get("green").lighter(0.4), 3);
        c.line({132, 52}, {150, 44}, p.get("green").lighter(0.4), 3);
        c.tube({{136, 20}, {-60, 10}}, 10, p.get("silver"), 4);
        return;
    }
    // The deck's outline stays inside the bottom edge.
    c.path(
        "M-190 -192 L170 -192 C186 -192 190 -218 170 -220 L-190 -220 C-206 -218 -206 -192 -190 "
        "-192 Z");
    c.fillInk(p.get("navy"), 4.5);
    c.roundRect(-10, -198, 340, 8, 4);
    c.fill(p.get("navy").lighter(0.25));
    for (int k = 0; k < 9; ++k) {
        // Nine marks 40 points apart wrap round a belt of 360. A step of 1 in beltPhase moves each
        // mark to its neighbour's place, so whole steps look the same. The added 400 keeps the
        // fmod argument from going negative for a beltPhase up to 10.
        double x = -180 + std::fmod(k * 40 + 400 - beltPhase * 40, 360.0);
        c.line({x, -196}, {x + 12, -196}, p.get("white").alpha(0.5), 3);
    }
    for (double x : {-186.0, 166.0}) {
        c.circle(x, -206, 12);
        c.fillInk(p.get("silver"), 3.5);
    }
}

// One unit of phase is a full cycle of two steps. The feet swing half a cycle apart, and each hand
// moves against the foot on its own side.
Pose walkPose(double phase, double stride, double lift, bool run) {
    Pose pose;
    pose.profileLegs = true;
    pose.profileArms = true;
    double a = 2 * kPi * phase;
    double bob = run ? 10 * std::fabs(std::sin(a)) : 4 * std::fabs(std::sin(a));
    pose.hip = {-10, -76 + bob};
    pose.lean = run ? -8 : -2;
    double floorY = -190;
    // The lift follows the cosine, which is positive just while this foot moves forwards; moving
    // back, it stays down as if carried by the belt. At phase 0 of a walk the right foot is under
    // the hip at -170 and the left one on the floor at -190.
    pose.footR = {-10 + stride * std::sin(a), floorY + lift * std::max(0.0, std::cos(a))};
    pose.footL = {-10 - stride * std::sin(a), floorY + lift * std::max(0.0, -std::cos(a))};
    pose.kneeBendL = 1;
    pose.kneeBendR = 1;
    double swing = run ? 46 : 30;
    pose.handR = {-6 - swing * std::sin(a), run ? 0.0 : -40.0};
    pose.handL = {-6 + swing * std::sin(a), run ? 0.0 : -40.0};
    pose.bendL = -1;
    pose.bendR = -1;
    pose.face = run ? Face::Effort : Face::Happy;
    pose.sweat = run;
    return pose;
}

void drawTreadmill(Canvas& c, double phase, double cycles, bool run) {
    double stride = run ? 58 : 38, lift = run ? 40 : 20;
    Pose pose = walkPose(phase * cycles, stride, lift, run);
    // The belt moves 4 marks per walking cycle, so 80 points in half a cycle, close to the 76 the
    // planted foot travels in that time. Whole cycles bring both legs and belt back to their
    // start.
    drawFigure(
        c, pose, [&](Canvas& cc) { treadmill(cc, false, 0); },
        [&](Canvas& cc) { treadmill(cc, true, phase * cycles * (run ? 8 : 4)); });
}

void drawRopeFrame(Canvas& c, double t) {
    const Palette& p = c.palette();
    // One jump that starts and ends standing, the rope over the head (0), so the step's
    // last frame is a calm one; the rope passes under the feet half-way (pi).
    double phi = 2 * kPi * t;
    // Above zero only while the rope is in the lower half of its turn, t from 0.25 to 0.75, so he
    // leaves the ground just for that part.
    double down = std::max(0.0, -std::cos(phi));
    // The factor of 1.2 makes the ease reach 1 early, so he hangs at the full 44 points while the
    // rope goes under him.
    double jump = 44 * smooth(down * 1.2);
    Pose pose;
    pose.hip = {0, -78 + jump};
    pose.footL = {-26, -198 + jump};
    pose.footR = {26, -198 + jump};
    // Once he is clearly off the ground the feet are drawn up 10 points more and closer together,
    // which bends the knees.
    if (jump > 10) {
        pose.footL = {-22, -188 + jump};
        pose.footR = {22, -188 + jump};
    }
    double swing = std::sin(phi) * 10;
    pose.handL = {-92, -40 + jump + swing};
    pose.handR = {92, -40 + jump + swing};
    pose.face = jump > 20 ? Face::Grin : Face::Happy;
    // Solved before drawing because the rope has to start at the hands as reached.
    Joints j = solvePose(pose);
    Vec mid = (j.handL + j.handR) * 0.5;
    double reachUp = 238, reachDown = -226;
    // The rope's middle moves from 238 at the top, through the height of the hands, to -226, just
    // under the floor. Both branches give mid.y when the cosine is 0, so there is no jump between
    // them.
    double by = std::cos(phi) > 0 ? mid.y + (reachUp - mid.y) * std::cos(phi)
                                  : mid.y + (mid.y - reachDown) * std::cos(phi);
    // A cubic whose middle passes through `by`: (P0 + 3 P1 + 3 P2 + P3) / 8.
    double cy = (8 * by - j.handL.y - j.handR.y) / 6;
    // The loop bulges past the hands at the top and bottom of the turn and narrows as it swings
    // level with them.
    double flare = 40 * std::fabs(std::cos(phi));
    Vec c1{j.handL.x - flare, cy}, c2{j.handR.x + flare, cy};
    // In the second half of the turn the rope is drawn before the figure, in the first half after
    // it. The handles are painted in front either way.
    bool behind = std::sin(phi) < 0;
    auto rope = [&](Canvas& cc) {
        for (int pass = 0; pass < 2; ++pass) {
            cc.moveTo(j.handL.x, j.handL.y);
            cc.curveTo(c1.x, c1.y, c2.x, c2.y, j.handR.x, j.handR.y);
            if (pass == 0)
                cc.stroke(cc.ink(), 9);
            else
                cc.stroke(p.get("purple"), 5);
        }
    };
    auto handles = [&](Canvas& cc) {
        for (Vec h : {j.handL, j.handR}) {
            cc.roundRect(h.x, h.y - 6, 14, 34, 6);
            cc.fillInk(p.get("yellow"), 3.5);
        }
    };
    // The shadow shrinks as he rises, from a half-width of 70 to about 44 at the top of the jump.
    c.ellipse(0, kFloor + 2, 70 - jump * 0.6, 10);
    c.fill(c.ink().alpha(0.15));
    drawFigure(c, pose, behind ? PropFn(rope) : PropFn(), {}, [&](Canvas& cc) {
        if (!behind) rope(cc);
        handles(cc);
    });
}

// Where the bag hangs from; the glove of a full punch meets its left side at shoulder height.
constexpr Vec kBagPivot{108, 338};
// Puts the left side of the resting bag at x = 68, from which drawBoxing works out where the
// gloves land.
constexpr double kBagHalfWidth = 40;

void punchingBag(Canvas& c, double swingDegrees) {
    const Palette& p = c.palette();
    Rgba bag = p.get("purple");
    // The chain runs on off the top edge: the bag hangs from the ceiling.
    c.line({kBagPivot.x, kBagPivot.y}, {kBagPivot.x, kBagPivot.y + 200}, c.ink(), 5);
    c.line({kBagPivot.x, kBagPivot.y}, {kBagPivot.x, kBagPivot.y + 200}, p.get("silver"), 2.5);
    c.save();
    c.translate(kBagPivot);
    c.rotate(swingDegrees);
    // The pivot is now at (0, 80) in the turned space, so the lower chain starts exactly where the
    // still upper chain ends. The bag's middle hangs 270 points below the pivot.
    c.translate(0, -80);
    c.line({0, 80}, {0, -100}, c.ink(), 5);
    c.line({0, 80}, {0, -100}, p.get("silver"), 2.5);
    c.roundRect(0, -190, 2 * kBagHalfWidth, 180, 30);
    // The gradient's heights are in the turned space, so the shading swings with the bag. The path
    // is kept for the outline stroke.
    c.fillGradient(bag.lighter(0.15), bag.darker(0.2), -100, -280, true);
    c.stroke(c.ink(), 4.5);
    for (double y : {-130.0, -250.0}) {
        c.roundRect(0, y, 2 * kBagHalfWidth + 2, 14, 4);
        c.fillInk(p.get("navy"), 3);
    }
    c.star(0, -190, 5, 18, 8);
    c.fill(p.get("yellow"));
    c.gloss(-16, -170, 12, 44, 0.35);
    c.restore();
}

// The comic "pow" where a glove lands.
void impact(Canvas& c, Vec at, double size) {
    const Palette& p = c.palette();
    std::vector<Vec> burst;
    // Sixteen corners at alternating radii of 1 and 0.45 give eight spikes.
    for (int i = 0; i < 16; ++i) {
        double a = i * 2 * kPi / 16, r = (i % 2 ? 0.45 : 1.0) * size;
        burst.push_back(at + Vec{std::cos(a) * r, std::sin(a) * r});
    }
    c.polygon(burst);
    c.fillInk(p.get("yellow"), 3.5);
    c.star(at.x, at.y, 5, size * 0.4, size * 0.18);
    c.fill(p.get("white"));
}

void drawBoxing(Canvas& c, double t, int punch) {
    // Seen from the side, facing the bag: punch -1 is the far (left) glove, +1 the near one.
    Pose pose;
    pose.gloves = true;
    pose.profileArms = true;
    pose.profileLegs = true;
    pose.hip = {-70, -80};
    pose.footL = {-112, -198};
    pose.footR = {-30, -198};
    pose.kneeBendL = pose.kneeBendR = 1;
    // The guard bobs through one full wave and a punch does not bob at all. The wave is 0 at both
    // ends, so either can follow the other without a jump in height.
    double bob = punch == 0 ? 5 * wave(t) : 0;
    pose.hip.y += bob;
    Vec guardL{-14, 84 + bob}, guardR{0, 58 + bob};
    pose.handL = guardL;
    pose.handR = guardR;
    pose.bendL = pose.bendR = -1;
    pose.face = Face::Effort;
    // out is how far the glove has travelled from the guard: 0.5 at t = 0.125, 1 from 0.25 to
    // 0.45, and 0 again from 0.85 on. It also drives the lean, the hip and the face.
    double swing = 0, out = 0;
    if (punch != 0) {
        // Out fast, a moment on the bag, back to the guard.
        out = t < 0.25 ? smooth(t / 0.25) : t < 0.45 ? 1.0 : 1.0 - smooth((t - 0.45) / 0.4);
        pose.lean = -10 * out;
        pose.hip.x += 12 * out;
        // A cartoon punch stretches the arm a little, so the glove sinks into the bag.
        pose.armStretch = 1.2;
        // Comes to 108 - 40 + 6 = 74, six points inside the bag's left side.
        double hitX = kBagPivot.x - kBagHalfWidth + 6;
        if (punch < 0)
            pose.handL = lerp(guardL, {hitX, 64}, out);
        else
            pose.handR = lerp(guardR, {hitX, 44}, out);
        pose.face = out > 0.6 ? Face::Grin : Face::Effort;
        if (t > 0.25) {
            double k = (t - 0.25) / 0.75;
            // The bag starts to move when the glove arrives at t = 0.25. It makes one and a half
            // swings that die away through the factor 1 - k, so it hangs still again at the end.
            swing = 14 * std::sin(k * 2 * kPi * 1.5) * (1 - k);
        }
    } else {
        swing = 2 * wave(t);
    }
    drawFigure(
        c, pose, [&](Canvas& cc) { punchingBag(cc, swing); }, {},
        [&](Canvas& cc) {
            // The burst shows only while the punch is at or near full reach. It takes its height
            // from the solved glove and its x from the resting bag.
            if (out < 0.9) return;
            Joints j = solvePose(pose);
            Vec glove = punch < 0 ? j.handL : j.handR;
            impact(cc, {kBagPivot.x - kBagHalfWidth + 4, glove.y + 8}, 34);
        });
}

// Drawn around its own centre, about 332 points from end to end, so callers just give the middle
// of the grip.
void barbell(Canvas& c, Vec centre, double tilt) {
    const Palette& p = c.palette();
    c.save();
    c.translate(centre);
    c.rotate(tilt);
    c.roundRect(0, 0, 330, 10, 5);
    c.fillInk(p.get("silver"), 3.5);
    for (int s : {-1, 1}) {
        c.roundRect(s * 140, 0, 20, 88, 8);
        c.fillInk(p.get("navy"), 4);
        c.roundRect(s * 118, 0, 18, 68, 7);
        c.fillInk(p.get("red"), 4);
        c.roundRect(s * 160, 0, 12, 22, 4);
        c.fillInk(p.get("silver"), 3);
    }
    c.restore();
}

void drawBarbell(Canvas& c, double t, bool lifting) {
    Pose pose;
    pose.footL = {-44, -198};
    pose.footR = {44, -198};
    // Overhead the bar clears the hair and its plates stay inside the picture.
    constexpr double kThighs = -46, kChest = 50, kOverhead = 204;
    double y;
    if (!lifting) {
        // The hold frames breathe around the height where the lift begins, and wave(0) is 0, so
        // the lift takes over at the same bar height.
        y = kThighs + 4 * wave(t);
        pose.breathe = 2 * wave(t);
        pose.face = Face::Happy;
    } else {
        // Thighs to chest, then up over the head, where it stays.
        if (t < 0.35) {
            // Two eased stages that meet at the chest: y goes from -46 to 50 by t = 0.35 and to
            // 204 by t = 0.7, with a moment's rest between them.
            y = kThighs + (kChest - kThighs) * smooth(t / 0.35);
        } else if (t < 0.7) {
            y = kChest + (kOverhead - kChest) * smooth((t - 0.35) / 0.35);
        } else {
            // A tremble of up to 3 points below the top; the absolute value keeps the bar from
            // going higher than kOverhead.
            y = kOverhead - 3 * std::fabs(std::sin((t - 0.7) * 20));
        }
        pose.face = t < 0.7 ? Face::Strain : Face::Grin;
        pose.sweat = t > 0.2;
        // The hips sink up to 10 points during the pull to the chest and are back in place when it
        // ends.
        pose.hip.y -= t < 0.35 ? 10 * std::sin(kPi * t / 0.35) : 0;
    }
    // The grip widens as the bar rises, so the arms pass outside the ears.
    double spread = 74 + 22 * smooth((y - kChest) / (kOverhead - kChest));
    // Overhead the hand is about 184 points from the shoulder, 1.74 times the arm's normal reach,
    // so a limit below that would leave the hands short of the bar.
    pose.armStretch = 1.8;
    pose.handL = {-spread, y};
    pose.handR = {spread, y};
    // The bend sign is relative to the line from shoulder to hand, and that line turns over as the
    // bar passes the shoulders, so the signs swap there.
    pose.bendL = y > 40 ? -1 : 1;
    pose.bendR = y > 40 ? 1 : -1;
    drawFigure(c, pose, {}, {}, [&](Canvas& cc) {
        // The bar covers the arms, so the fists are painted again on top to look closed around it.
        barbell(cc, {0, y}, 0);
        Look look = lookFrom(cc);
        Joints j = solvePose(pose);
        for (Vec h : {j.handL, j.handR}) {
            cc.circle(h.x, h.y, 14);
            cc.fillInk(look.skin, 4);
        }
    });
}

void drawBall(Canvas& c, double t, bool sitting) {
    const Palette& p = c.palette();
    double bounce = sitting ? 0 : 3 * t;
    // Three bounces in one run of the sequence: up is 0 at each touch and 1 at the top of each
    // hop.
    double up = sitting ? 0 : std::fabs(std::sin(kPi * bounce));
    // The ball flattens by up to 6 points of half-height at each touch.
    double rx = 112, ry = 80 - 6 * (sitting ? 0 : 1 - up);
    // The centre follows the half-height, so a flattened ball keeps its underside 2 points above
    // the floor line.
    double cy = kFloor + ry + 2;
    Pose pose;
    // The hip rides 8 points over the top of the ball and up to 16 more in the air. Knees and
    // hands are set from the hip and move with it, while the feet keep fixed targets.
    pose.hip = {0, cy + ry + 8 + 16 * up};
    pose.kneeLSet = pose.kneeRSet = true;
    pose.kneeL = {-98, pose.hip.y - 30};
    pose.kneeR = {98, pose.hip.y - 30};
    pose.footL = {-118, -198};
    pose.footR = {118, -198};
    if (sitting) {
        pose.handL = {-62, pose.hip.y - 34};
        pose.handR = {62, pose.hip.y - 34};
    } else {
        // The arms rise from the sitting pose and come back down at the end, so a new tap
        // starts where the last bounce left him.
        double s = std::sin(2 * kPi * bounce / 2);
        // The product is 0 at both ends and 1 between t = 0.15 and 0.85, which gives a quick rise,
        // a hold and a quick return.
        double raise = smooth(t / 0.15) * smooth((1 - t) / 0.15);
        pose.handL = lerp({-62, pose.hip.y - 34}, {-74 - 10 * s, pose.hip.y + 200 + 16 * s}, raise);
        pose.handR = lerp({62, pose.hip.y - 34}, {74 - 10 * s, pose.hip.y + 200 - 16 * s}, raise);
        // The bend sides swap halfway through the raise, because the line from shoulder to hand
        // has turned from down to up.
        pose.bendL = raise > 0.5 ? 1 : -1;
        pose.bendR = raise > 0.5 ? -1 : 1;
        pose.face = raise > 0.3 ? Face::Grin : Face::Happy;
    }
    drawFigure(c, pose, [&](Canvas& cc) {
        cc.ellipse(0, kFloor + 4, 96, 12);
        cc.fill(cc.ink().alpha(0.15));
        cc.ellipse(0, cy, rx, ry);
        cc.fill(p.get("purple"), true);
        // The clip is limited to this save and restore. The stripes are drawn wider than the ball
        // and cut to its shape.
        cc.save();
        cc.setClipToPath();
        cc.newPath();
        cc.path("M-120 -176 C-40 -146 40 -146 120 -176 L120 -152 C40 -122 -40 -122 -120 -152 Z");
        cc.fill(p.get("pink"));
        cc.path("M-120 -112 C-40 -82 40 -82 120 -112 L120 -94 C40 -64 -40 -64 -120 -94 Z");
        cc.fill(p.get("yellow"));
        cc.restore();
        // Clipping used up the ellipse, so it is built again. Stroking after the restore keeps the
        // outer half of the outline from being cut off.
        cc.ellipse(0, cy, rx, ry);
        cc.stroke(cc.ink(), 4.5);
        cc.gloss(-30, cy + 30, 24, 16, 0.6);
    });
}

void weightStack(Canvas& c, double x, double raise) {
    const Palette& p = c.palette();
    c.roundRect(x, 0, 60, 300, 8);
    c.fillInk(p.get("silver").darker(0.1), 4);
    for (int k = 0; k < 6; ++k) {
        // Plates 0 to 2 stay down and 3 to 5 ride up by raise, opening a gap in the middle of the
        // stack. The top plate is the red one.
        double y = -160 + k * 22 + (k >= 3 ? raise : 0);
        c.roundRect(x, y, 50, 18, 4);
        c.fillInk(p.get(k == 5 ? "red" : "navy"), 3);
    }
}

void seat(Canvas& c, double y) {
    const Palette& p = c.palette();
    c.tube({{0, y - 10}, {0, kFloor + 10}}, 14, p.get("silver"), 4);
    c.roundRect(0, kFloor + 8, 160, 14, 7);
    c.fillInk(p.get("navy"), 4);
    c.roundRect(0, y, 150, 26, 12);
    c.fillInk(p.get("navy").lighter(0.15), 4);
}

// Shared by the two machines that draw a seat at y -110; the hip sits 12 points above its middle.
// The knees are fixed by hand, since seen from the front the thighs point at the viewer and look
// shorter than their real length.
Pose seatedPose() {
    Pose pose;
    pose.hip = {0, -98};
    pose.kneeLSet = pose.kneeRSet = true;
    pose.kneeL = {-56, -126};
    pose.kneeR = {56, -126};
    pose.footL = {-62, -198};
    pose.footR = {62, -198};
    return pose;
}

void drawPulldown(Canvas& c, double t, bool pulling) {
    const Palette& p = c.palette();
    // Half a sine wave: fully down at t = 0.5 and back up at the end, ready for the next pull.
    double down = pulling ? std::sin(kPi * t) : 0;
    double bob = pulling ? 0 : 2 * wave(t);
    Pose pose = seatedPose();
    pose.breathe = bob;
    // Up, the bar is just above the hair (the arms stretch to hold it); down, behind the neck.
    double barY = 180 - 136 * smooth(down) + (pulling ? 0 : 6 * wave(t));
    // At the top the hands are about 182 points from the shoulders, roughly 1.73 times the normal
    // reach.
    pose.armStretch = 1.8;
    pose.handL = {-104 + 14 * down, barY};
    pose.handR = {104 - 14 * down, barY};
    pose.bendL = 1;
    pose.bendR = -1;
    pose.face = down > 0.3 ? Face::Effort : Face::Happy;
    pose.sweat = down > 0.5;
    drawFigure(
        c, pose,
        [&](Canvas& cc) {
            cc.tube({{-180, kFloor}, {-180, 236}, {180, 236}, {180, kFloor}}, 16, p.get("silver"),
                    4.5);
            cc.circle(0, 236, 16);
            cc.fillInk(p.get("yellow"), 4);
            // The stack and the bar use the same eased value, so the weights rise exactly as the
            // bar comes down, by 40 points at most.
            weightStack(cc, 180, 40 * smooth(down));
            cc.line({0, 236}, {0, barY}, cc.ink(), 3);
            seat(cc, -110);
        },
        // Pulled down behind the neck: the bar passes behind the head.
        [&](Canvas& cc) {
            cc.tube({{-130, barY + 12}, {-60, barY}, {60, barY}, {130, barY + 12}}, 10,
                    p.get("silver"), 4);
        },
        [&](Canvas& cc) {
            Look look = lookFrom(cc);
            Joints j = solvePose(pose);
            for (Vec h : {j.handL, j.handR}) {
                cc.circle(h.x, h.y, 14);
                cc.fillInk(look.skin, 4);
            }
        });
}

void drawButterfly(Canvas& c, double t, bool moving) {
    const Palette& p = c.palette();
    // Squaring the sine makes the movement start and stop gently; it is fully closed at t = 0.5.
    double close = moving ? std::pow(std::sin(kPi * t), 2) : 0;
    Pose pose = seatedPose();
    pose.breathe = moving ? 0 : 2 * wave(t);
    // Closed, the pads stop either side of the eyes, so his face still shows.
    double ex = 140 - 84 * smooth(close) - (moving ? 0 : 10 * wave(t));
    pose.elbowLSet = pose.elbowRSet = true;
    // The elbows are placed directly, so the upper arms are drawn at whatever length the pads
    // need. The hands sit 70 points higher, which keeps the forearms nearly upright behind the
    // pads.
    pose.elbowL = {-ex, -18};
    pose.elbowR = {ex, -18};
    pose.handL = {-ex + 6 * close, 52};
    pose.handR = {ex - 6 * close, 52};
    pose.face = close > 0.4 ? Face::Effort : Face::Happy;
    pose.sweat = close > 0.6;
    auto pad = [&](Canvas& cc, double x) {
        cc.roundRect(x, 16, 34, 84, 14);
        cc.fillInk(p.get("red"), 4);
        cc.gloss(x - 6, 34, 8, 24, 0.4);
    };
    drawFigure(
        c, pose,
        [&](Canvas& cc) {
            cc.tube({{0, kFloor}, {0, 240}}, 18, p.get("silver"), 4.5);
            cc.tube({{-150, 230}, {150, 230}}, 14, p.get("silver"), 4);
            for (int s : {-1, 1}) cc.line({s * 140.0, 230}, {s * ex, 60}, cc.ink(), 3);
            cc.roundRect(0, 10, 120, 230, 30);
            cc.fillInk(p.get("navy"), 4.5);
            weightStack(cc, 182, 40 * close);  // clear of the right edge
            seat(cc, -110);
        },
        {},
        [&](Canvas& cc) {
            pad(cc, -ex);
            pad(cc, ex);
            Joints j = solvePose(pose);
            Look look = lookFrom(cc);
            for (Vec h : {j.handL, j.handR}) {
                cc.circle(h.x, h.y, 14);
                cc.fillInk(look.skin, 4);
            }
        });
}

void drawPushup(Canvas& c, double t, bool moving) {
    const Palette& p = c.palette();
    // Zero at both ends of the sequence, so a push-up starts and finishes in the raised position.
    double down = moving ? std::sin(kPi * t) : 0;
    double breathe = moving ? 0 : wave(t);
    double floorY = -150;
    Pose pose;
    pose.profileLegs = true;
    pose.profileArms = true;
    pose.legScale = 1.45;  // a little short of the feet, so the legs are straight
    pose.hip = {-60, -66 - 30 * down + 5 * breathe};
    // A negative lean tips the body clockwise, head to the right. It goes from -70 to -80 as the
    // hips sink 30 points, bringing the back closer to level.
    pose.lean = -70 - 10 * down;
    pose.footL = {-236, floorY + 8};
    pose.footR = {-226, floorY + 10};
    pose.kneeBendL = pose.kneeBendR = -1;
    pose.shoeAngleL = pose.shoeAngleR = 70;
    // The hand targets stay on the mat while the shoulders come down, so the solver alone bends
    // the elbows.
    pose.handL = {62, floorY + 18};
    pose.handR = {76, floorY + 18};
    pose.bendL = pose.bendR = 1;
    pose.headShift = {0, 10 - 8 * down};
    pose.headTilt = -10;
    pose.face = down > 0.4 ? Face::Strain : Face::Effort;
    pose.sweat = down > 0.3;
    drawFigure(c, pose, [&](Canvas& cc) {
        cc.roundRect(-10, floorY - 6, 520, 16, 8);
        cc.fillInk(p.get("teal"), 4);
    });
}

// ---- Frames of the sequences -----------------------------------------------------------

void drawStanding(Canvas& c, double t, const std::string& pose) {
    Pose base;
    // One breath for the length of the sequence.
    double b = wave(t);
    if (pose == "idle") {
        base.breathe = 2.5 * b;
        base.hip.y += 1.5 * b;
        base.handL = {-84 - 3 * b, -68 + 2 * b};
        base.handR = {84 + 3 * b, -68 + 2 * b};
        // The added radian puts the head out of step with the chest, so the two do not move as one
        // block.
        base.headTilt = 3 * std::sin(2 * kPi * t + 1);
        // The eyes are shut for 8 percent of the loop, so frames must be closer together than 0.08
        // for a blink to be sure to show.
        if (t > 0.44 && t < 0.52) base.face = Face::Blink;
        drawFigure(c, base);
    } else if (pose == "dumbbells_hold" || pose == "curl_left" || pose == "curl_right") {
        const Palette& p = c.palette();
        double lift = 0;
        // A curl goes up and back in one run and is highest at t = 0.5.
        if (pose != "dumbbells_hold") lift = std::sin(kPi * t);
        double bounce = pose == "dumbbells_hold" ? 6 * std::sin(kPi * t) : 0;
        Vec rest{84, -72 + bounce};
        Vec up{56, 56};
        base.handL = {-rest.x, rest.y};
        base.handR = rest;
        if (pose == "curl_left") {
            base.handL = lerp({-rest.x, rest.y}, {-up.x, up.y}, smooth(lift));
            // Pinning the elbow leaves the forearm to do the moving; the solver would let the
            // elbow wander as the hand rises.
            base.elbowLSet = true;
            base.elbowL = {-76, -10};
        }
        if (pose == "curl_right") {
            base.handR = lerp(rest, up, smooth(lift));
            base.elbowRSet = true;
            base.elbowR = {76, -10};
        }
        base.face = lift > 0.5 ? Face::Effort : Face::Happy;
        drawFigure(c, base, {}, {}, [&](Canvas& cc) {
            Joints j = solvePose(base);
            // Placed on the solved hands, with one colour for each side. The fist is painted after
            // its weight so that it covers the handle.
            for (auto [h, col] : {std::pair{j.handL, "sky"}, std::pair{j.handR, "red"}}) {
                cc.save();
                cc.translate(h);
                cc.rotate(90);
                cc.scale(1.3, 1.3);  // big enough to tell from a fist
                drawDumbbell(cc, 62, p.get(col));
                cc.restore();
                Look look = lookFrom(cc);
                cc.circle(h.x, h.y, 14);
                cc.fillInk(look.skin, 4);
            }
        });
    } else {
        throw std::runtime_error("unknown pose \"" + pose + "\"");
    }
}

void drawCharacterFrame(Canvas& c, const PictureJob& job) {
    // Mirrors everything drawn after it, so the hand the poses call left appears on the right of
    // the screen.
    if (param(job, "flip", std::string("no")) == "yes") c.scale(-1, 1);
    // A pose set on the job itself wins over the parameter, and with neither he stands idle.
    std::string pose = job.pose.empty() ? param(job, "pose", std::string("idle")) : job.pose;
    double t = job.phase;
    double cycles = param(job, "cycles", 1.0);
    if (pose == "idle" || pose == "dumbbells_hold" || pose == "curl_left" || pose == "curl_right") {
        drawStanding(c, t, pose);
    } else if (pose == "bike_ready") {
        // The phase drives the wave, so the frame at 0 has both hands on the bars.
        drawCycling(c, kPi * 0.15, Face::Grin, t > 0 ? t : 0);
    } else if (pose == "cycling") {
        // The cranks start at the angle used by bike_ready, so one sequence can follow the other.
        // The minus sign turns them clockwise, and cycles is the number of turns in the sequence.
        double a = -2 * kPi * cycles * t + kPi * 0.15;
        drawCycling(c, a, std::fmod(t * cycles, 1.0) < 0.5 ? Face::Effort : Face::Grin, 0);
    } else if (pose == "walk") {
        drawTreadmill(c, t, cycles, false);
    } else if (pose == "run") {
        drawTreadmill(c, t, cycles, true);
    } else if (pose == "rope") {
        drawRopeFrame(c, t);
    } else if (pose == "box_guard" || pose == "punch_left" || pose == "punch_right") {
        // The game stands the boxer higher than the others: his feet sit low in the picture.
        c.translate(0, -param(job, "drop", 0.0));
        drawBoxing(c, t, pose == "box_guard" ? 0 : pose == "punch_left" ? -1 : 1);
    } else if (pose == "barbell_hold") {
        drawBarbell(c, t, false);
    } else if (pose == "barbell_lift") {
        drawBarbell(c, t, true);
    } else if (pose == "ball_sit") {
        drawBall(c, t, true);
    } else if (pose == "ball_bounce") {
        drawBall(c, t, false);
    } else if (pose == "pulldown_hold") {
        drawPulldown(c, t, false);
    } else if (pose == "pulldown") {
        drawPulldown(c, t, true);
    } else if (pose == "fly_hold") {
        drawButterfly(c, t, false);
    } else if (pose == "fly") {
        drawButterfly(c, t, true);
    } else if (pose == "plank") {
        drawPushup(c, t, false);
    } else if (pose == "pushup") {
        drawPushup(c, t, true);
    } else {
        throw std::runtime_error("unknown pose \"" + pose + "\"");
    }
}

// ---- X-ray view --------------------------------------------------------------------------

void bone(Canvas& c, Vec a, Vec b, double width, Rgba col) {
    c.tube({a, b}, width, col, 0);
    for (Vec e : {a, b}) {
        Vec d = b - a;
        double len = d.length();
        // Unit normal of the bone; dividing by the length means that a and b must differ. Two
        // overlapping circles either side of the line at each end make the knobs.
        Vec n{-d.y / len, d.x / len};
        c.circle(e.x + n.x * width * 0.45, e.y + n.y * width * 0.45, width * 0.55);
        c.circle(e.x - n.x * width * 0.45, e.y - n.y * width * 0.45, width * 0.55);
        c.fill(col);
    }
}

void brokenBone(Canvas& c, Vec a, Vec b, double width, Rgba col, double at) {
    // at is the fraction of the way from a to b where the break lies.
    Vec m = lerp(a, b, at);
    Vec d = b - a;
    double len = d.length();
    Vec u = d * (1 / len), n{-u.y, u.x};
    // Seven points on each side leave a gap of 14, which the jagged ends below partly fill.
    Vec m1 = m - u * 7, m2 = m + u * 7;
    c.tube({a, m1}, width, col, 0);
    c.tube({m2, b}, width, col, 0);
    // Jagged ends at the break.
    c.polygon({m1 + n * (width / 2), m1 + u * 5 + n * (width / 4), m1 - u * 2,
               m1 + u * 6 - n * (width / 4), m1 - n * (width / 2)});
    c.fill(col);
    c.polygon({m2 + n * (width / 2), m2 - u * 6 + n * (width / 4), m2 + u * 2,
               m2 - u * 5 - n * (width / 4), m2 - n * (width / 2)});
    c.fill(col);
    // u has length 1, so this bone is a tenth of a point long and serves only to put knobs on the
    // outer end. Calling it for the two halves would put knobs at the break as well.
    bone(c, a, a + u * 0.1, width, col);
    bone(c, b - u * 0.1, b, width, col);
    c.circle(m.x, m.y, 26);
    // The glow's radius is slightly larger than the circle's, so a faint edge is left where the
    // circle ends.
    c.fillRadial(c.palette().get("red").alpha(0.7), c.palette().get("red").alpha(0), m.x, m.y, 30);
    for (int k = 0; k < 4; ++k) {
        // Four short marks a quarter turn apart, running from about 19 to 29 points from the
        // break.
        Vec o = rotated(n * 24, k * 90 + 20);
        c.line(m + o * 0.8, m + o * 1.2, c.palette().get("yellow"), 3.5);
    }
}

void drawXray(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    std::string broken = param(job, "broken", std::string("none"));
    bool healed = param(job, "healed", std::string("no")) == "yes";
    // The default standing pose, solved in the same way as for the figure, puts the bones on the
    // hero's own joints.
    Pose pose;
    Joints j = solvePose(pose);
    Rgba body = p.get("xray").lighter(0.12).alpha(0.93), glow = p.get("sky").lighter(0.3),
         white = p.get("bone");
    // The film: the game shows this picture only through the x-ray lens, over the character
    // drawn in the same frame, so it is opaque wherever the character can be and fades out at
    // the picture's edges, where the lens may cross them; not at the bottom, where his shoes
    // touch the edge.
    {
        const int steps = 8;
        const double fade = 12;
        Rgba film = p.get("xray").darker(0.45);
        for (int i = 0; i < steps; ++i) {
            double inset = fade * i / steps;
            // Sides and top move in by 1.5 points a step. The bottom edge works out at 40 points
            // below the picture for any inset, so neither the fade nor the lower round corners
            // show there.
            c.roundRect(0, -inset / 2 - 20, c.width() - 2 * inset, c.height() - inset + 40, 40);
            // These alphas add up evenly: 1/8, then 1/7 of what is left, and so on gives a cover
            // of 1/8, 2/8 and finally 1 at the innermost layer.
            c.fill(film.alpha(1.0 / (steps - i)));
        }
    }
    // Body silhouette.
    for (auto [a, b, m] :
         {std::tuple{j.hipL, j.kneeL, j.footL}, std::tuple{j.hipR, j.kneeR, j.footR}})
        c.tube({a, b, m}, 34, body, 3);
    for (auto [a, b, m] :
         {std::tuple{j.shoulderL, j.elbowL, j.handL}, std::tuple{j.shoulderR, j.elbowR, j.handR}}) {
        c.tube({a, b, m}, 29, body, 3);
        c.circle(m.x, m.y, 17);
        c.fillInk(body, 3);
    }
    c.path(
        "M-56 32 C-66 60 -64 100 -50 108 C-30 120 30 120 50 108 C64 100 66 60 56 32 C56 0 48 -40 "
        "30 -44 "
        "L-30 -44 C-48 -40 -56 0 -56 32 Z");
    c.fillInk(body, 3);
    c.circle(j.headC.x, j.headC.y, kHeadRadius + 2);
    c.fillInk(body, 3);
    c.circle(j.headC.x, j.headC.y, kHeadRadius + 40);
    c.fillRadial(glow.alpha(0.0), glow.alpha(0.0), j.headC.x, j.headC.y, 10);
    // Skull.
    c.ellipse(j.headC.x, j.headC.y + 6, 46, 50);
    c.fill(white);
    for (int s : {-1, 1}) {
        c.ellipse(j.headC.x + s * 18, j.headC.y + 10, 9, 10);
        // Eye sockets, nose and the gaps between the teeth are painted in the body colour over the
        // skull, so they read as holes.
        c.fill(body);
        c.circle(j.headC.x + s * 18 + 2, j.headC.y + 12, 3);
        c.fill(glow);
    }
    c.polygon({{j.headC.x, j.headC.y - 6},
               {j.headC.x - 6, j.headC.y - 16},
               {j.headC.x + 6, j.headC.y - 16}});
    c.fill(body);
    c.roundRect(j.headC.x, j.headC.y - 38, 44, 18, 6);
    c.fill(white);
    for (double x : {-12.0, 0.0, 12.0})
        c.line({j.headC.x + x, j.headC.y - 30}, {j.headC.x + x, j.headC.y - 46}, body, 2.5);
    // Spine, ribs, pelvis.
    for (double y = -30; y < 118; y += 15) {
        c.roundRect(0, y, 16, 10, 4);
        c.fill(white);
    }
    // Four pairs of ribs, 18 points apart, each curving out from the spine and down; s mirrors
    // them.
    for (int k = 0; k < 4; ++k) {
        double y = 92 - k * 18;
        for (int s : {-1, 1}) {
            c.path("M0 " + std::to_string(y) + " C" + std::to_string(s * 30) + " " +
                   std::to_string(y + 8) + " " + std::to_string(s * 48) + " " +
                   std::to_string(y - 6) + " " + std::to_string(s * 40) + " " +
                   std::to_string(y - 20));
            c.stroke(white, 6);
        }
    }
    c.path("M-42 -28 C-44 -56 -14 -60 0 -48 C14 -60 44 -56 42 -28 C28 -40 -28 -40 -42 -28 Z");
    c.fill(white);
    // Limbs.
    bone(c, j.shoulderL, j.elbowL, 11, white);
    bone(c, j.shoulderR, j.elbowR, 11, white);
    // A break can only be in the left forearm or the left shin, and a healed one is drawn as a
    // whole bone. The fractions 0.3 and 0.5 are used again below to place the healed mark, so
    // change them together.
    if (broken == "arm" && !healed)
        brokenBone(c, j.elbowL, j.handL, 10, white, 0.3);
    else
        bone(c, j.elbowL, j.handL, 10, white);
    bone(c, j.elbowR, j.handR, 10, white);
    bone(c, j.hipL, j.kneeL, 14, white);
    bone(c, j.hipR, j.kneeR, 14, white);
    if (broken == "leg" && !healed)
        brokenBone(c, j.kneeL, j.footL, 12, white, 0.5);
    else
        bone(c, j.kneeL, j.footL, 12, white);
    bone(c, j.kneeR, j.footR, 12, white);
    for (Vec h : {j.handL, j.handR}) {
        // Three short bones fan downwards from the wrist, which suits the hanging hands of the
        // default pose.
        for (int k = -1; k <= 1; ++k) c.line(h, h + Vec{k * 7.0, -16}, white, 4);
    }
    for (Vec f : {j.footL, j.footR}) c.line(f + Vec{-14, -14}, f + Vec{14, -14}, white, 6);
    if (healed) {
        // For anything but a leg the mark goes on the forearm.
        Vec at = broken == "leg" ? lerp(j.kneeL, j.footL, 0.5) : lerp(j.elbowL, j.handL, 0.3);
        c.circle(at.x, at.y, 24);
        c.stroke(p.get("green").lighter(0.3), 5);
        c.star(at.x + 26, at.y + 22, 4, 10, 3);
        c.fill(p.get("yellow"));
    }
}

// ---- The head alone, and the injury panels -------------------------------------------------

void drawHeadPicture(Canvas& c, const PictureJob& job) {
    Look look = lookFrom(c);
    std::string mood = param(job, "mood", std::string("happy"));
    // The head is designed for a square of 150 points and scaled to the shorter side: a 300 by 360
    // picture gives a factor of 2.
    double k = std::min(c.width(), c.height()) / 150.0;
    c.scale(k, k);
    // Moved down a little to make room for the hair, which rises above the head.
    c.translate(0, -4);
    // Handled before faceFrom, which does not know this word. Only the local copy of the colours
    // is changed, with the shade worked out again from the new skin.
    if (mood == "danger") {
        look.skin = c.palette().get("red").lighter(0.35);
        look.skinShade = look.skin.darker(0.15);
        c.circle(0, 0, 74);
        c.fill(c.palette().get("red").alpha(0.35));
        drawHead(c, look, {0, 0}, 0, Face::Strain, true);
    } else {
        drawHead(c, look, {0, 0}, 0, faceFrom(mood), false);
    }
}

void drawOuch(Canvas& c, const PictureJob& job) {
    const Palette& p = c.palette();
    std::string part = param(job, "part", std::string("legs"));
    std::string emblem = param(job, "emblem", std::string("bike"));
    double W = c.width(), H = c.height();
    // Comic burst.
    std::vector<Vec> burst;
    for (int i = 0; i < 28; ++i) {
        double a = i * 2 * kPi / 28;
        // Alternates between inner and outer corners, and the sine makes the spikes uneven. The
        // radius never passes 0.93 * 1.06, about 0.99, so the points stay within the picture.
        double r = (i % 2 ? 0.76 : 0.93) * (1 - 0.06 * std::sin(i * 1.7));
        burst.push_back({std::cos(a) * r * W / 2, std::sin(a) * r * H / 2});
    }
    c.polygon(burst);
    c.fillRadial(p.get("yellow").lighter(0.4), p.get("orange"), 0, 0, std::max(W, H) / 2, true);
    c.stroke(c.ink(), 5);
    c.text("OUCH!", 0, H * 0.3, 74, p.get("red"), 6, true, 0.26, 0.12);
    c.save();
    c.translate(0, -H * 0.1);
    // Applies to the whole figure, so the poses and the sore spot below are in body coordinates,
    // not picture points.
    c.scale(0.84, 0.84);
    Pose pose;
    pose.face = Face::Hurt;
    pose.sweat = false;  // the tears say it
    // Centre of the throb. It is set by hand in each branch, so it has to be moved along with the
    // pose.
    Vec spot;
    if (part == "hands") {
        pose.handR = {-62, 0};
        pose.bendR = 1;
        pose.elbowLSet = true;
        pose.elbowL = {-80, -10};
        pose.handL = {-70, 40};
        spot = {-84, 10};
    } else if (part == "face") {
        // Both hands to the cheeks, one of them red and sore.
        pose.handL = {-70, 80};
        pose.handR = {70, 80};
        pose.bendL = 1;
        pose.bendR = -1;
        spot = {-36, 72};
    } else {
        // Crouched on one leg, the other knee lifted and held in both hands.
        pose.hip = {0, -100};
        // The knee is placed directly, at the same point as the sore spot, and the hand targets
        // are close to it.
        pose.kneeLSet = true;
        pose.kneeL = {-34, -128};
        pose.footL = {-40, -178};
        pose.footR = {32, -198};
        // The right hand has to cross the body to the other knee, about 150 points from its
        // shoulder, which takes 1.42 times the normal reach.
        pose.armStretch = 1.45;
        pose.handL = {-64, -122};
        pose.handR = {-8, -134};
        pose.bendL = -1;
        pose.bendR = -1;
        spot = {-34, -128};
    }
    // Painted as the front layer, so the throb lies over the limbs and hands.
    drawFigure(c, pose, {}, {}, [&](Canvas& cc) {
        // A red throb that shows on the orange burst: glow, rings and pain bolts.
        Rgba red = p.get("red");
        cc.circle(spot.x, spot.y, 54);
        cc.fillRadial(red.alpha(0.85), red.alpha(0), spot.x, spot.y, 56);
        for (double r : {62.0, 78.0}) {
            for (int k = 0; k < 3; ++k) {
                // Separate sub-paths keep the three arcs of a ring from being joined by lines
                // while one stroke paints them together. Each arc covers 60 degrees and is
                // followed by a gap of the same size.
                cairo_new_sub_path(cc.cr());
                cairo_arc(cc.cr(), spot.x, spot.y, r, (k * 120 + 20) * kPi / 180,
                          (k * 120 + 80) * kPi / 180);
            }
            cc.stroke(red, r < 70 ? 6 : 4);
        }
        for (int k = 0; k < 5; ++k) {
            cc.save();
            cc.translate(spot);
            // Turning before moving out by 96 points spreads the bolts evenly round the spot, 72
            // degrees apart, each with its long axis along the radius.
            cc.rotate(k * 72 + 50);
            cc.translate(0, 96);
            cc.polygon({{-9, -12}, {7, 2}, {-2, 4}, {9, 18}, {-7, 6}, {2, 4}});
            cc.fillInk(red, 3);
            cc.restore();
        }
    });
    c.restore();
    c.save();
    // Outside the figure's scale, so the badge is placed and sized by the picture alone.
    c.translate(W * 0.3, -H * 0.3);
    c.circle(0, 0, 48);
    c.fillInk(p.get("white"), 4);
    drawSymbol(c, emblem, 70);
    c.restore();
}

}  // namespace

// The names are what renderPicture matches against a job's draw value. The table is static because
// the lookup hands out pointers to its entries.
const std::vector<DrawKind>& characterDrawings() {
    static const std::vector<DrawKind> kinds = {
        {"character", drawCharacterFrame},
        {"xray_body", drawXray},
        {"head", drawHeadPicture},
        {"ouch", drawOuch},
    };
    return kinds;
}

}  // namespace moor::assetgen
