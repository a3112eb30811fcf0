// The plaster-cast workshop: its lasting buttons, the view built at each opening, the
// paint bottles, brush, eraser, scissors and the accept step that puts the design on the cast.
#include <cmath>
#include <string>

#include "Hospital_View.h"

#include "base/log.h"
#include "core/animation.h"
#include "core/director.h"
#include "core/texture.h"
#include "platform/files.h"

using namespace moor;

namespace {
// The paint of each bottle, by tag.
constexpr uint8_t kPaint[10][3] = {
    {247, 77, 255}, {66, 239, 99}, {140, 150, 239}, {41, 125, 197}, {156, 53, 107},
    {255, 12, 8},   {132, 77, 25}, {66, 194, 255},  {255, 125, 16}, {140, 32, 123},
};
// The accept step writes this picture and reads it back in the same call.
constexpr const char* kPhotoFile = "finel_photo.png";
}  // namespace

// Builds the nodes that outlive a single opening, all placed out of view. func_Show_Menu slides
// the buttons in and func_Hide_Menu slides them out again, while func_Create_Plaster_View makes
// the parts that are rebuilt each time.
void Hospital_View::func_Create_Plaster_View_PlayArea() {
    const ScaleFactors s = scaleFactors();
    brush = QorImage::imageAdd(this, "Design_Brush.png", kParkX, kParkY);
    brush->setName("brush");
    park(brush);
    brush->setScale(0.5f * s.f);
    // With these factors the brush adds no colour and clears what lies under its opaque parts.
    // Choosing a bottle switches the first factor to One, which makes it paint.
    brush->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    brush->setColor({206, 4, 12});
    brush->setOpacity(255);
    brush->setLocalZOrder(-1);

    // Bottles count from 1, as their picture names do, so index 0 of both arrays goes unfilled
    // here.
    for (int d = 1; d <= kBottles; ++d) {
        const std::string picture = frameFileName("Color%d_Bottle.png", d);
        QorButtonImage* item =
            QorButtonImage::imageAdd(picture, picture, this, &Hospital_View::func_PencilThumbAction);
        item->setName("color_bottle_item_" + std::to_string(d));
        // func_PencilThumbAction uses the tag as a row of kPaint and tag + 1 as the bottle's
        // index, so bottle_count has to be 0 when this loop starts: bottle 1 gets tag 0.
        item->setTag(bottle_count++);
        // Five columns, from x 150 to 570 in steps of 105; bottle 6 is back at 150. The height of
        // 2000 is above the 1024 points of the design.
        const Vec2 at = designPoint(150 + 105 * float((d - 1) % 5), 2000);
        QorButton* menu = QorButton::btnAdd(item, this, at.x, at.y);
        menu->setName("color_bottle_menu_" + std::to_string(d));
        menu->setLocalZOrder(210);
        menu->setAnchorPoint({0, 0});
        menu->setScale(0.7f * s.f);
        color_bottle_item[d] = item;
        color_bottle_menu[d] = menu;
    }

    // Fills the field passed by reference, so the item must be made before the menu that wraps it.
    auto toolButton = [&](QorButtonImage*& item, const char* itemName, const char* picture,
                          void (Hospital_View::*callback)(Ref*)) {
        item = QorButtonImage::imageAdd(picture, picture, this, callback);
        item->setName(itemName);
    };
    // Parks a menu below the screen. The x given here has to agree with the tables in
    // func_Show_Menu and func_Hide_Menu, or the button would slide in at a slant.
    auto dress = [&](Menu* menu, const char* name, float x) {
        menu->setName(name);
        placeAt(menu, x, -1500);
        menu->setScale(s.f, s.f * BtnScaleY);
        menu->setLocalZOrder(501);
        menu->setAnchorPoint({0, 0});
    };
    toolButton(scissor_item, "scissor_item", "BTN_Scissor.png", &Hospital_View::func_scissorbtn_Action);
    // A touch-down menu like the tools on the shelf; the eraser and the accept button are ordinary
    // buttons.
    scissor_menu = MenuTouchDown::createWithArray({scissor_item});
    addChild(scissor_menu);
    dress(scissor_menu, "scissor_menu", 510);
    toolButton(eraser_item, "eraser_item", "BTN_Eraser.png", &Hospital_View::func_eraserbtn_Action);
    eraser_menu = QorButton::btnAdd(eraser_item, this, 0, 0);
    dress(eraser_menu, "eraser_menu", 250);
    toolButton(correct_item, "correct_item", "BTN_Right.png", &Hospital_View::func_correctbtn_Action);
    correct_menu = QorButton::btnAdd(correct_item, this, 0, 0);
    dress(correct_menu, "correct_menu", 380);

    scissor_sprite = QorImage::imageAdd(this, "scissor_Knife1.png", kParkX, kParkY);
    scissor_sprite->setName("scissor_sprite");
    park(scissor_sprite);
    scissor_sprite->setLocalZOrder(700);

    cast_sprite = QorImage::imageAdd(this, "leg_plaster_big.png", 0, 0);
    cast_sprite->setName("cast_sprite");
    placeAt(cast_sprite, 390, 195);
    cast_sprite->setVisible(false);
    // The leg's cast is the default; this case swaps in the hand's picture and its place.
    if (exercise_pain == 1) {
        placeAt(cast_sprite, 357, 407);
        cast_sprite->setTexture("plaster_hand.png");
        leg_wound_left->setVisible(false);
    }
    // The accept step disables these three, so they are enabled again whenever the play area is
    // built. The casts give the list one common type.
    for (Menu* m : {static_cast<Menu*>(correct_menu), static_cast<Menu*>(eraser_menu),
                    static_cast<Menu*>(scissor_menu)})
        m->setEnabled(true);
}

// The pictures func_Create_Plaster_View needs, for loading ahead. A picture added there belongs in
// this list too.
std::vector<std::string> Hospital_View::workshopPictures() {
    return {castPicture(), "black_bg.png", "BG_Plaster_Board.png", "PlasterDownPanel.png"};
}

// Builds the view afresh, both for an opening and for the eraser. The old nodes go first, then the
// cast, board, panel, canvas and mask are made anew; an accepted design is carried over through
// the texture of cast_sprite.
void Hospital_View::func_Create_Plaster_View() {
    const ScaleFactors s = scaleFactors();
    // Locked while the workshop is open; func_Hide_Menu unlocks them and restarts the food cycle
    // stopped below.
    for (QorButton* m : {imagine_food_menu, imagine_coke_menu, imagine_chocolate_menu, imagine_water_menu})
        if (m) m->setEnabled(false);
    unschedule(&Hospital_View::func_Random_Food);

    // Only what this scene still holds: every removal below also forgets its field.
    dropNode(paint_canvas);
    dropNode(board_mask);
    dropNode(plaster_board);
    dropNode(workshop_mask_sprite);
    dropNode(workshop_plaster);
    dropNode(down_panel);

    // Centres a picture on the 768 by 1024 design, at 384, 512, and stretches it with the window.
    // Callers that need another scale set it afterwards.
    auto picture = [&](QorImage*& field, const char* name, const char* file, int z) {
        field = QorImage::imageAdd(this, file, 0, 0);
        field->setName(name);
        placeAt(field, 384, 512);
        field->setScale(s.fx, s.fy);
        field->setLocalZOrder(z);
    };
    // A design accepted earlier is painted over, unless the eraser asked for the plain cast.
    auto castTexture = [&](QorImage* node) {
        if (plaster_fresh || !cast_sprite || !cast_sprite->texture()) return;
        // The flip must travel with the texture: an accepted design comes from a render texture
        // and is stored upside down, so without it the design would stand on its head.
        node->setTexture(cast_sprite->texture());
        node->setFlippedY(cast_sprite->isFlippedY());
    };
    picture(workshop_plaster, "workshop_plaster", castPicture(), 201);
    castTexture(workshop_plaster);
    picture(workshop_shade, "workshop_shade", "black_bg.png", 0);
    picture(plaster_board, "plaster_board", "BG_Plaster_Board.png", 197);
    plaster_board->setScale(0.9f * s.fx, 0.8f * s.fy);
    // Made without picture(), since the panel has its own place and scale.
    down_panel = QorImage::imageAdd(this, "PlasterDownPanel.png", 0, 0);
    down_panel->setName("down_panel");
    placeAt(down_panel, 380, 200);
    down_panel->setScale(0.9f * s.fx, 0.9f * s.fy);
    down_panel->setLocalZOrder(500);
    // The same picture, place and scale as workshop_plaster, so the shape cut for the board lines
    // up with the cast. It needs the accepted design as well.
    picture(workshop_mask_sprite, "workshop_mask_sprite", castPicture(), 197);
    castTexture(workshop_mask_sprite);

    // The empty canvas holds the strokes of this opening only. The accept step lays them over the
    // cast, and the eraser discards them by building a new one.
    paint_canvas = RenderTexture::create(768, 1024);
    paint_canvas->setName("paint_canvas");
    placeAt(paint_canvas, 384, 512);
    addChild(paint_canvas, 201);

    // A null result is allowed: the view then simply has no masked board.
    board_mask = MaskNode::createMaskForObject(plaster_board, workshop_mask_sprite);
    if (board_mask) {
        board_mask->setName("board_mask");
        board_mask->setAnchorPoint({0.5f, 0.5f});
        addChild(board_mask, 201);
        board_mask->mask();
    }
    workshop_pictures = nullptr;  // in the cache now
}

// Brings in the buttons that func_Create_Plaster_View_PlayArea parked. Each node's old actions are
// stopped first, since a slide out that is still running would pull against the slide in.
void Hospital_View::func_Show_Menu() {
    const float i5 = float(I5_Height);
    for (int k = 1; k <= kBottles; ++k) {
        // Bottles stand 50 points apart, from x 150 to 600. Each starts 0.1 seconds after the one
        // before it, so the tenth starts at 1 second, together with the tools below, and
        // everything is in place at 1.5 seconds.
        const Vec2 to = designPoint(100 + 50 * float(k), 800);
        color_bottle_menu[k]->stopAllActions();
        color_bottle_menu[k]->runAction(Sequence::create(
            DelayTime::create(0.1f * float(k)), EaseBackOut::create(MoveTo::create(0.5f, {to.x, to.y - i5}))));
    }
    const std::pair<Menu*, float> tools[] = {{eraser_menu, 250}, {correct_menu, 380}, {scissor_menu, 510}};
    for (auto [menu, x] : tools) {
        menu->stopAllActions();
        menu->runAction(Sequence::create(DelayTime::create(1.0f),
                                         EaseBackOut::create(MoveTo::create(0.5f, designPoint(x, 210)))));
    }
}

// The counterpart of func_Show_Menu: besides sliding the buttons out it gives back what the
// workshop had locked, namely the food menus, the food cycle, the shelf, the settings and the
// notepad.
void Hospital_View::func_Hide_Menu() {
    for (QorButton* m : {imagine_food_menu, imagine_coke_menu, imagine_chocolate_menu, imagine_water_menu})
        if (m) m->setEnabled(true);
    scheduleFoodCycle();
    park(scissor_sprite);
    func_Button_Enable();
    func_Setting_Button_Enable();
    for (int k = 1; k <= kBottles; ++k) {
        color_bottle_menu[k]->stopAllActions();
        color_bottle_item[k]->stopAllActions();
        // The first five bottles gather at x 250 and the others at 800, all above the screen. The
        // next func_Show_Menu slides them in from there.
        color_bottle_menu[k]->runAction(
            EaseBackOut::create(MoveTo::create(0.1f, designPoint(k <= 5 ? 250 : 800, 2100))));
    }
    const std::pair<Menu*, float> tools[] = {{eraser_menu, 250}, {correct_menu, 380}, {scissor_menu, 510}};
    for (auto [menu, x] : tools) {
        menu->stopAllActions();
        // The first child is the button's item, so each of these menus must hold at least one.
        menu->children().front()->stopAllActions();
        menu->runAction(EaseBackOut::create(MoveTo::create(0.1f, designPoint(x, -250))));
    }
    // Null as long as no workshop has been built. The panel is only moved away and shrunk here;
    // the next build drops it.
    if (down_panel) {
        down_panel->setPosition(designPoint(10000, -10000));
        down_panel->setScale(0);
    }
    notepad_menu->setEnabled(true);
}

// --- the tools

void Hospital_View::func_PencilThumbAction(Ref* sender) {
    // The tag is a Node's, so a sender of another kind is ignored.
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    const int t = item->tag();
    // The tag indexes kPaint and color_bottle_menu, so one out of range would read past them.
    // kBottles must not exceed the ten rows of kPaint.
    if (t < 0 || t >= kBottles) return;
    audio().playEffect("other button.mp3");
    DisableTouch();
    // Runs once, 0.3 seconds later, which covers the 0.2 seconds of the bottle's swelling.
    schedule([this](float) { EnableTouch(); }, "workshop_touch_back", 0, 0, 0.3f);
    const float f = scaleFactors().f;
    QorButton* menu = color_bottle_menu[t + 1];
    menu->runAction(Sequence::create(ScaleTo::create(0.1f, 0.75f * f), ScaleTo::create(0.1f, 0.75f * f, 0.75f * f)));
    brush->setColor({uint8_t(kPaint[t][0] & 0xff), uint8_t(kPaint[t][1] & 0xff), uint8_t(kPaint[t][2] & 0xff)});
    brush_on = 1;
    // From clearing to painting: the brush's colour is added and the old paint remains only where
    // the brush is transparent.
    brush->setBlendFunc({BlendFactor::One, BlendFactor::OneMinusSrcAlpha});
    brush->setOpacity(255);
}

// Returns points one unit apart on the line between c and p, starting near p and ending exactly on
// c. From c = (0, 0) to p = (3, 4) the distance is 5, so k runs 0.8, 0.6, 0.4, 0.2, 0 and the
// points are (2.4, 3.2), (1.8, 2.4), (1.2, 1.6), (0.6, 0.8) and (0, 0). p itself is left out; in a
// running stroke the move before ended there.
std::vector<Vec2> Hospital_View::strokePoints(Vec2 c, Vec2 p) {
    std::vector<Vec2> points;
    const float dx = p.x - c.x, dy = p.y - c.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // A distance of 1 or less gives no points, so a finger that hardly moves stamps nothing.
    // Written as a negation, the test also turns away a distance that is not a number.
    if (!(d > 1)) return points;
    const int n = int(d);
    points.reserve(size_t(n));
    for (int i = n - 1; i >= 0; --i) {
        // Divided by the real length and not by n, which keeps the spacing at exactly one unit
        // when the length is not whole.
        const float k = float(i) / d;
        points.push_back({c.x + dx * k, c.y + dy * k});
    }
    return points;
}

// Fills the way between two touches with brush stamps, so a fast finger leaves a line and not
// separate dots. Wherever painting is impossible the brush still follows the finger.
void Hospital_View::paintMove(Vec2 current, Vec2 previous) {
    title_item->setVisible(false);
    hideUI();
    // Nothing to paint into once the cast is cut away or the canvas is gone.
    if (cast_cut || !paint_canvas || !workshop_plaster) {
        brush->setPosition(touch_point);
        return;
    }
    if (!overlaps(brush, workshop_plaster)) {
        brush->setPosition(touch_point);
        return;
    }
    brush->setOpacity(255);
    brush->setVisible(true);
    brush->setPosition(touch_point);
    // The cast now carries paint, so the next opening takes over the accepted design instead of
    // the plain picture.
    plaster_fresh = false;
    // Each visit has to fall between begin and end, or the stamp would not land in the canvas.
    paint_canvas->begin();
    for (Vec2 at : strokePoints(current, previous)) {
        // The last point is the current touch, so the brush ends up under the finger.
        brush->setPosition(at);
        // A stamp of its own, drawn once and dropped with the frame's pool.
        Sprite* stamp = Sprite::createWithTexture(brush->texture());
        stamp->setScale(brush->scale());
        stamp->setPosition(at);
        // The blend is copied along with the colour, so the stamp paints or clears just as the
        // brush is set.
        stamp->setBlendFunc(brush->blendFunc());
        stamp->setColor(brush->color());
        paint_canvas->visit(stamp);
    }
    paint_canvas->end();
}

// Does not rub out strokes: it puts the tool away and rebuilds the view with a plain cast and an
// empty canvas.
void Hospital_View::func_eraserbtn_Action(Ref*) {
    audio().playEffect("other button.mp3");
    brush_on = 0;
    eraser_menu->stopAllActions();
    QorActionEffects::QorEntryAction(eraser_menu, 0.3f, 0.2f, 10);
    // Set before the rebuild, which reads it to decide between the accepted design and the plain
    // picture.
    plaster_fresh = true;
    if (!cast_cut) {
        // The rebuild makes a new shade and points the field at it, so the present one is shrunk
        // to nothing while it can still be reached.
        if (workshop_shade) workshop_shade->setScale(0);
        func_Create_Plaster_View();
    }
}

void Hospital_View::func_scissorbtn_Action(Ref*) {
    const float f = scaleFactors().f;
    audio().playEffect("other button.mp3");
    brush_on = 0;
    // It shows the same cast behind workshop_plaster and would still be seen as that one fades
    // under the scissors.
    if (workshop_mask_sprite) workshop_mask_sprite->setVisible(false);
    scissor_menu->stopAllActions();
    scissor_item->stopAllActions();
    scissor_item->setVisible(false);
    scissor_sprite->stopAllActions();
    scissor_sprite->setPosition(scissor_menu->position());
    scissor_sprite->setLocalZOrder(501);
    // A second press would otherwise overwrite the id and leave the first loop with nothing to
    // stop it.
    if (scissor_sound_id != 0) audio().stopEffect(scissor_sound_id);
    scissor_sound_id = audio().playEffect("Scissor.mp3", {.loop = true});
    scissor_menu->runAction(Sequence::create(ScaleTo::create(0.1f, 1.1f * f, f), ScaleTo::create(0.1f, f, 1.1f * f),
                                             ScaleTo::create(0.1f, 1.1f * f, f), ScaleTo::create(0.1f, f, f)));
    scissor_on = 1;
    // Back to the clearing blend of the play area, so the parked brush holds no paint until a
    // bottle is chosen.
    brush->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    brush->setOpacity(255);
    park(brush);
    Animation* frames = Animation::create();
    frames->addSpriteFrameWithFile("scissor_Knife1.png");
    frames->addSpriteFrameWithFile("scissor_Knife2.png");
    frames->setDelayPerUnit(0.1f);
    // Two pictures of 0.1 seconds each: one snip every 0.2 seconds until the actions are stopped.
    scissor_sprite->runAction(RepeatForever::create(Animate::create(frames)));
}

// Each move that counts fades the cast a little, and the first one to find it fully transparent
// finishes the cut. The test uses fracture_spot, not the picture of the scissors.
void Hospital_View::cutMove() {
    title_item->setVisible(false);
    hideUI();
    if (!workshop_plaster || !overlaps(fracture_spot, workshop_plaster)) return;
    const int opacity = workshop_plaster->opacity();
    if (opacity > 0) {
        // Starting at 255, the 51st move reaches 0 and the 52nd finishes the cut. The comparison
        // stops at 0, because 3 - 5 would wrap to 254 in a byte and bring the cast back.
        workshop_plaster->setOpacity(uint8_t(opacity >= 5 ? opacity - 5 : 0));
        return;
    }
    const float f = scaleFactors().f;
    // The last cut's sparkle goes first, so there is one at a time.
    dropNode(cut_sparkle);
    cut_sparkle = ParticleNode::create("Dirt_Clining_Particals.plist");
    cut_sparkle->setName("cut_sparkle");
    placeAt(cut_sparkle, 384, 550);
    cut_sparkle->setScale(2.2f * f);
    audio().playEffect("Particle_sound.mp3");
    addChild(cut_sparkle, 510);
    dropNode(board_mask);
    // From here paintMove only moves the brush, the eraser no longer rebuilds and the accept step
    // takes no photo.
    cast_cut = true;
    workshop_plaster->setVisible(false);
    cast_sprite->setVisible(false);
    park(scissor_sprite);
    if (plaster_board) plaster_board->setLocalZOrder(setting_menu->localZOrder() + 10);
    dropNode(paint_canvas);
    cast_state = 3;
    // The settings stay locked until the accept step enables them again.
    func_Setting_Button_Disable();
}

// Closes the workshop. An uncut cast is photographed with its paint, trimmed to the cast's shape
// and put on cast_sprite; only then may the workshop's nodes be dropped, since the photo is drawn
// from them.
void Hospital_View::func_correctbtn_Action(Ref*) {
    cast_pending = 0;
    audio().playEffect("other button.mp3");
    func_Setting_Button_Enable();
    // Disabled so that a second tap can't accept again while the buttons slide out.
    for (Menu* m : {static_cast<Menu*>(correct_menu), static_cast<Menu*>(eraser_menu),
                    static_cast<Menu*>(scissor_menu)})
        m->setEnabled(false);
    brush_on = 0;
    scissor_on = 0;
    // An unfinished cut leaves the cast half faded; the photo needs it solid.
    if (workshop_plaster) workshop_plaster->setOpacity(255);
    cast_sprite->setOpacity(255);

    // After a cut there is no design to photograph.
    if (!cast_cut) {
        // The photo is read from its file, never from a cached texture of the same name.
        textureCache().removeAllTextures();
        RenderTexture* shot = RenderTexture::create(float(int(win_size.width)), float(int(win_size.height)));
        shot->setPosition(win_size.width / 2, win_size.height / 2);
        shot->begin();
        // The cast first and the paint over it, in the order they are seen.
        if (workshop_plaster) shot->visit(workshop_plaster);
        if (paint_canvas) shot->visit(paint_canvas);
        park(workshop_plaster);
        shot->end();
        // Written to a temporary name and renamed into place; a failed write or read-back
        // leaves the cast as it is. Read back at once and never kept: the fast level, no sync.
        std::string error;
        // Stays null when the target has no pixels or when saving or reading back fails; all of
        // these end in the log line below.
        Texture2D* photoTexture = nullptr;
        if (shot->pixelsWide() > 0 && shot->pixelsHigh() > 0)
            photoTexture = shot->saveAndReadBack(kPhotoFile, PngChannels::Rgba, &error, PngCompression::Fast,
                                                 FileSync::Cached);
        if (!photoTexture) {
            logLine(std::string("the cast's photo was not saved: ") + error);
        } else {
            Sprite* photo = Sprite::createWithTexture(photoTexture);
            photo->setName("cast_photo");
            // The middle of the window: 384 is half of 768 and 512 half of 1024. Photo and mask
            // must share it for the design to sit where it was painted.
            const Vec2 centre = {win_size.width / 768 * 384, win_size.height / 1024 * 512};
            photo->setPosition(centre);
            addChild(photo);
            Sprite* mask = Sprite::create(castPicture());
            mask->setName("cast_photo_mask");
            mask->setPosition(centre);
            addChild(mask, 27);
            maskedSpriteWithSprite(photo, mask, 0, 0);
            // Both were needed only for the composition, which by now has given cast_sprite its
            // own texture.
            removeChild(mask, true);
            removeChild(photo, true);
        }
        // The purge dropped the workshop's pictures, and a touch on the cast opens it again.
        if (!workshop_pictures) workshop_pictures = TexturePrefetch::create(workshopPictures());
    }
    // Dropped after the photo, which reads the canvas and the plaster. The fields are forgotten
    // too, so the null checks in paintMove and cutMove hold while the workshop is closed.
    dropNode(paint_canvas);
    dropNode(board_mask);
    dropNode(plaster_board);
    dropNode(workshop_plaster);
    dropNode(workshop_mask_sprite);
    func_Hide_Menu();

    workshop_open = false;
    if (down_panel) down_panel->setScale(0);
    park(brush);
    func_Setting_Button_Enable();
    if (workshop_shade) workshop_shade->setScale(0);
    notepad_menu->stopAllActions();
    notepad_menu->setEnabled(true);
    pulseNotepad();
    done_flags[4] = true;
}

// Trims the picture to the mask's shape and puts the result on cast_sprite. The mask is drawn
// first, leaving its alpha in the target; the picture is then multiplied by that alpha and
// replaces the mask's colour. Where the mask's alpha is 0 nothing remains, at 0.5 half the picture
// does.
void Hospital_View::maskedSpriteWithSprite(Sprite* picture, Sprite* mask, float dx, float dy) {
    if (!picture || !mask) return;
    const Vec2 picturePos = picture->position(), maskPos = mask->position();
    const Size ps = picture->contentSize(), ms = mask->contentSize();
    // Shifts the picture so that the part under the mask falls into the target. A 768 by 1024
    // photo and a 300 by 400 mask at (384, 512) give (150, 200), the target's middle. This assumes
    // a photo that covers the window from its lower left corner.
    picture->setPosition(ps.width / 2 - maskPos.x + ms.width / 2 - dx, ps.height / 2 - maskPos.y + ms.height / 2 + dy);
    mask->setPosition(ms.width / 2, ms.height / 2);
    // As large as the mask, so the finished design has the size of the plain cast picture and can
    // take its place.
    RenderTexture* rt = RenderTexture::create(ms.width, ms.height);
    mask->setBlendFunc({BlendFactor::One, BlendFactor::Zero});
    // Unsmoothed while composing, so the alpha is taken from single texels; Linear is set again
    // below.
    if (mask->texture()) mask->texture()->setFilter(TextureFilter::Nearest);
    picture->setBlendFunc({BlendFactor::DstAlpha, BlendFactor::Zero});
    rt->begin();
    rt->visit(mask);
    rt->visit(picture);
    rt->end();
    // Both sprites belong to the caller and get their places back.
    picture->setPosition(picturePos);
    mask->setPosition(maskPos);
    if (mask->texture()) mask->texture()->setFilter(TextureFilter::Linear);
    Texture2D* texture = rt->texture();
    // An empty composition would blank the cast: it keeps its picture instead.
    if (rt->pixelsWide() == 0 || rt->pixelsHigh() == 0 || !texture) {
        logLine("the cast's design could not be composed");
        return;
    }
    std::string error;
    // Nothing reads it back: no sync.
    if (rt->saveToFile("Save_Temp.png", PngChannels::Rgba, &error, PngCompression::Fast, FileSync::Cached))
        logLine("===>" + files().writablePathFor("Save_Temp.png"));
    else
        logLine("Save_Temp.png was not saved: " + error);
    texture->setFilter(TextureFilter::Linear);
    cast_sprite->setTexture(texture);
    // A render texture is stored upside down. castTexture copies this flag when the workshop opens
    // again.
    cast_sprite->setFlippedY(true);
    cast_sprite->setOpacity(255);
}
