// The faces the window's painter draws labels with: display text (titles,
// buttons, counters) in the display face, body text in DejaVu Sans, and the
// layout measured with the face that is drawn.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/render/UiPainterGL.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiSystem.h"
#include "support/UiFixture.h"

using namespace engine;

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const UiDrawItem* itemOf(const UiDrawList& list, const std::string& name) {
    for (const UiDrawItem& item : list.items)
        if (item.kind == UiDrawKind::Text && item.graphic->gameObject().name() == name)
            return &item;
    return nullptr;
}

}  // namespace

TEST(UiPainterFonts, EachRoleReachesItsFaceAndIsMeasuredInIt) {
    UiFixture ui;
    Text* title =
        ui::makeText(ui.canvasObject, "Title", UiPlace::center({0, 300}, {900, 120}), "MAĞAZA", 72);
    title->role = FontRole::Display;
    Text* body =
        ui::makeText(ui.canvasObject, "Body", UiPlace::center({0, 0}, {900, 120}), "MAĞAZA", 72);
    Text* bold =
        ui::makeText(ui.canvasObject, "Bold", UiPlace::center({0, -300}, {900, 120}), "MAĞAZA", 72);
    bold->bold = true;
    const float simpleWidth = title->preferredWidth();

    UiPainterGL painter;
    ASSERT_TRUE(painter.hasFont()) << "DejaVu Sans is installed by scripts/setup.sh";
    const UiDrawList& list = UiSystem::get().buildDrawList();
    const UiDrawItem* t = itemOf(list, "Title");
    const UiDrawItem* b = itemOf(list, "Body");
    const UiDrawItem* bb = itemOf(list, "Bold");
    ASSERT_TRUE(t && b && bb);
    EXPECT_TRUE(endsWith(painter.facePath(t->text()), "/Manrope-ExtraBold.ttf"))
        << painter.facePath(t->text());
    EXPECT_TRUE(endsWith(painter.facePath(b->text()), "/DejaVuSans.ttf"));
    EXPECT_TRUE(endsWith(painter.facePath(bb->text()), "/DejaVuSans-Bold.ttf"));
    // A display label ignores the bold flag: the face has one weight.
    title->bold = true;
    EXPECT_EQ(painter.facePath(*title), painter.facePath(FontRole::Display, false));

    // The installed metrics are the faces': the same word is narrower in the
    // display face than in DejaVu Sans Bold, and the display face's lines are taller.
    EXPECT_NE(title->preferredWidth(), simpleWidth);
    EXPECT_LT(title->preferredWidth(), bold->preferredWidth());
    EXPECT_GT(title->preferredHeight(), bold->preferredHeight());
    EXPECT_NEAR(body->preferredHeight(), bold->preferredHeight(), 1e-4f);
}

// Only plain file names are looked up, in the system's font folders; a face
// that is not there (or a name that is a path) leaves display text in
// DejaVu Sans Bold, said once.
TEST(UiPainterFonts, AMissingDisplayFaceFallsBackToTheBodyBoldWithOneLine) {
    UiFixture ui;
    Text* title =
        ui::makeText(ui.canvasObject, "Title", UiPlace::center({0, 0}, {900, 120}), "ŞANS", 72);
    title->role = FontRole::Display;
    Text* bold =
        ui::makeText(ui.canvasObject, "Bold", UiPlace::center({0, 0}, {900, 120}), "ŞANS", 72);
    bold->bold = true;
    const char* names[] = {"NoSuchFace-Bold.ttf", "../dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ".DejaVuSans.ttf",
                           ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        LogCapture log;
        UiFontFiles files;
        files.display = name;
        UiPainterGL painter(files);
        ASSERT_TRUE(painter.hasFont());
        EXPECT_EQ(painter.facePath(FontRole::Display, false),
                  painter.facePath(FontRole::Body, true));
        EXPECT_EQ(log.count("display face"), 1);
        EXPECT_EQ(log.lines().size(), 1u);
        // Laid out as drawn: in the bold face.
        EXPECT_NEAR(title->preferredWidth(), bold->preferredWidth(), 1e-4f);
        EXPECT_NEAR(title->preferredHeight(), bold->preferredHeight(), 1e-4f);
    }
}

// The display face's own word space is 0.2 em; captions in capitals ran
// together, so the painter draws two and the layout measures two.
TEST(UiPainterFonts, DisplayWordsStandApartAsFarAsBodyWords) {
    UiFixture ui;
    auto label = [&](const char* name, const char* text, bool display) {
        Text* t =
            ui::makeText(ui.canvasObject, name, UiPlace::center({0, 0}, {1500, 120}), text, 100);
        if (display) t->role = FontRole::Display;
        return t;
    };
    Text* spaced = label("Spaced", "GÜNLÜK ÖDÜLLER", true);
    Text* joined = label("Joined", "GÜNLÜKÖDÜLLER", true);
    UiPainterGL painter;
    ASSERT_TRUE(painter.hasFont());
    ASSERT_TRUE(endsWith(painter.facePath(FontRole::Display, false), "/Manrope-ExtraBold.ttf"));
    EXPECT_GE(spaced->preferredWidth() - joined->preferredWidth(), 0.3f * 100);
    EXPECT_LE(spaced->preferredWidth() - joined->preferredWidth(), 0.5f * 100);
}
