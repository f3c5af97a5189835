/*
 * Checks the crop shape rules, which work on text keys such as "3:2", "original" and "free" and on
 * crop rectangles given as fractions of the frame. Parsing and number formatting come first, then
 * the rules that turn, store and list keys, and last the geometry that fits or turns a rectangle.
 * Because a crop is in fractions, its pixel shape is width / height times the frame's ratio, and
 * most of the expected rectangles follow from that. Keys or ratios that cannot be used give no
 * value or leave the input as it was.
 */
#include "recipe/CropShape.h"

#include <gtest/gtest.h>

using namespace lumivale;

namespace {

// Thirds and ninths have no exact binary form, so the sides are compared within 1e-12.
void expectRect(const CropRect& actual, const CropRect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.width, expected.width, 1e-12);
    EXPECT_NEAR(actual.height, expected.height, 1e-12);
}

} // namespace

TEST(CropShape, Parse) {
    // Numbers are kept as written and not reduced: "1e1:5" stays 10 to 5. Spaces and tabs around a
    // number are accepted, but a space inside one, as in "3 2:1", is not. Both sides must be
    // finite and above zero.
    EXPECT_EQ(CropShape::parse(QStringLiteral("3:2")), (CropShape::Ratio{3, 2}));
    EXPECT_EQ(CropShape::parse(QStringLiteral(" 1.85 :\t1 ")), (CropShape::Ratio{1.85, 1}));
    EXPECT_EQ(CropShape::parse(QStringLiteral("1e1:5")), (CropShape::Ratio{10, 5}));
    for (const char* bad : {"3:0", "3:", ":2", "1:2:3", "a:b", "free", "original", "", "-3:2", "inf:1",
                            "nan:1", "0x10:1", "3 2:1", "+-3:1"})
        EXPECT_FALSE(CropShape::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(CropShape, RatioAndLabel) {
    EXPECT_EQ(CropShape::ratio(QStringLiteral("original"), 1.25, 2), 1.25);
    EXPECT_EQ(CropShape::ratio(QStringLiteral("original"), std::nullopt, 2), 2);
    // The last argument stands in only for a missing original ratio. A ratio of 0 is present but
    // unusable, so the result is empty rather than 2.
    EXPECT_FALSE(CropShape::ratio(QStringLiteral("original"), 0, 2).has_value());
    EXPECT_EQ(CropShape::ratio(QStringLiteral("16:10"), std::nullopt, 2), 1.6);
    EXPECT_FALSE(CropShape::ratio(QStringLiteral("free"), 1.5, 2).has_value());
    EXPECT_EQ(CropShape::label(QStringLiteral("3:2")), "3 : 2");
    EXPECT_EQ(CropShape::label(QStringLiteral("original")), "Original");
    EXPECT_EQ(CropShape::label(QStringLiteral("free")), "Free");
    EXPECT_EQ(CropShape::label(QStringLiteral("wide")), "Free");
}

TEST(CropShape, NumberText) {
    EXPECT_EQ(CropShape::numberText(3), "3");
    EXPECT_EQ(CropShape::numberText(1.85), "1.85");
    // At most three decimals are kept and trailing zeros are cut: 2.0004 becomes 2.000 and then
    // "2". Large values are written out without an exponent.
    EXPECT_EQ(CropShape::numberText(4.0 / 3), "1.333");
    EXPECT_EQ(CropShape::numberText(2.0004), "2");
    EXPECT_EQ(CropShape::numberText(1e20), "100000000000000000000");
}

TEST(CropShape, CustomRatio) {
    const auto key = [](const char* w, const char* h) {
        return CropShape::customRatio(QString::fromLatin1(w), QString::fromLatin1(h));
    };
    // A decimal comma is accepted and stored as a point, so the resulting key can be parsed again.
    EXPECT_EQ(key("3,5", "2"), QStringLiteral("3.5:2"));
    EXPECT_EQ(key(" 1,85", "1\t"), QStringLiteral("1.85:1"));
    EXPECT_EQ(key("20", "1"), QStringLiteral("20:1"));
    // The limit works both ways round: 20:1 is accepted above, while 21:1 and 1:21 are refused.
    for (auto [w, h] : {std::pair{"21", "1"},
                        {"1", "21"},
                        {"0", "5"},
                        {"100001", "1"},
                        {"0.0001", "1"},
                        {"x", "1"},
                        {"", "1"},
                        {"-2", "1"}})
        EXPECT_FALSE(key(w, h).has_value()) << w << ":" << h;
}

TEST(CropShape, Flipped) {
    EXPECT_EQ(CropShape::flipped(QStringLiteral("16:9"), 1), "9:16");
    EXPECT_EQ(CropShape::flipped(QStringLiteral("1.85:1"), 1), "1:1.85");
    // "original" has no numbers to swap, so a small whole-number pair is sought first: 1.5 is 3:2,
    // turned to 2:3. When none is close, as for 2.39, the decimal is used. A square original stays
    // as it is.
    EXPECT_EQ(CropShape::flipped(QStringLiteral("original"), 1.5), "2:3");
    EXPECT_EQ(CropShape::flipped(QStringLiteral("original"), 4.0 / 3), "3:4");
    EXPECT_EQ(CropShape::flipped(QStringLiteral("original"), 1), "original");
    EXPECT_EQ(CropShape::flipped(QStringLiteral("original"), 2.39), "1:2.39");
    EXPECT_EQ(CropShape::flipped(QStringLiteral("original"), 1 / 2.39), "43:18"); // 18 x 2.39 = 43.02
    EXPECT_EQ(CropShape::flipped(QStringLiteral("free"), 1.5), "free");
}

TEST(CropShape, Oriented) {
    // The flag states the wanted direction and does not toggle: 2:3 with false becomes 3:2, while
    // 3:2 with false stays.
    EXPECT_EQ(CropShape::oriented(QStringLiteral("3:2"), true), "2:3");
    EXPECT_EQ(CropShape::oriented(QStringLiteral("3:2"), false), "3:2");
    EXPECT_EQ(CropShape::oriented(QStringLiteral("2:3"), false), "3:2");
    EXPECT_EQ(CropShape::oriented(QStringLiteral("1:1"), true), "1:1");
    EXPECT_EQ(CropShape::oriented(QStringLiteral("free"), true), "free");
}

TEST(CropShape, MenuKeys) {
    const QStringList stored{"8:5", "bad", "2:3", "5:8", "1:3"};
    // Portrait: 8:5 turns to 5:8; 2:3 is a preset's turned form, so it stays 2:3 (not a preset key itself).
    EXPECT_EQ(CropShape::menuKeys(stored, QStringLiteral("3:1"), CropShape::presets(), true),
              (QStringList{"5:8", "2:3", "1:3", "3:1"}));
    EXPECT_EQ(CropShape::menuKeys({"3:2"}, QStringLiteral("free"), CropShape::presets(), false),
              QStringList{});
}

TEST(CropShape, RememberCustom) {
    const QStringList stored{"x", "8:5", "5:8", "1:3"};
    // Presets are not remembered in either direction, and the stored list comes back untouched,
    // even with its unreadable "x". Adding 5:8 does tidy the list: "x" goes, and so do 8:5 and the
    // old 5:8, as the same shape.
    EXPECT_EQ(CropShape::rememberCustom(QStringLiteral("3:2"), stored, 4), stored);
    EXPECT_EQ(CropShape::rememberCustom(QStringLiteral("2:3"), stored, 4), stored);
    EXPECT_EQ(CropShape::rememberCustom(QStringLiteral("5:8"), stored, 4), (QStringList{"5:8", "1:3"}));
    // The new key goes first and the limit of 4 pushes out the last one, 4:7.
    EXPECT_EQ(CropShape::rememberCustom(QStringLiteral("9:7"), {"1:3", "2:7", "3:7", "4:7"}, 4),
              (QStringList{"9:7", "1:3", "2:7", "3:7"}));
    EXPECT_EQ(CropShape::rememberCustom(QStringLiteral("free"), stored, 4), stored);
}

TEST(CropShape, CentredInsets) {
    // The arguments are the shape and the frame ratio. A square in a 1.5 frame takes 1 / 1.5 =
    // 0.667 of the width, leaving 0.167 on each side. A 3:1 shape takes half the height, leaving
    // 0.25 above and below.
    const CropShape::Insets square = CropShape::centredInsets(1, 1.5);
    EXPECT_NEAR(square.horizontal, (1 - 1 / 1.5) / 2, 1e-12);
    EXPECT_EQ(square.vertical, 0);
    const CropShape::Insets wide = CropShape::centredInsets(3, 1.5);
    EXPECT_EQ(wide.horizontal, 0);
    EXPECT_NEAR(wide.vertical, 0.25, 1e-12);
}

TEST(CropShape, ApplyAspectTurnsALandscapeCrop) {
    const CropShape::Turned turned =
        CropShape::applyAspect(QStringLiteral("3:2"), std::nullopt, CropRect::full(), 1.5);
    EXPECT_EQ(turned.key, "2:3");
    // A 2:3 shape at full height is 2/3 wide in units of the frame height. Divided by the frame
    // ratio 1.5 that is 4/9 of the width, centred on 0.5.
    expectRect(turned.crop, {0.5 - 2.0 / 9, 0, 4.0 / 9, 1});
}

TEST(CropShape, ApplyAspectLeavesSquaresAndBadInputAlone) {
    const CropRect crop{0.2, 0.2, 0.4, 0.6};
    EXPECT_EQ(CropShape::applyAspect(QStringLiteral("1:1"), std::nullopt, crop, 1.5),
              (CropShape::Turned{"1:1", crop}));
    EXPECT_EQ(CropShape::applyAspect(QStringLiteral("free"), std::nullopt, crop, 1.5).key, "free");
    const CropRect squareCrop{0.1, 0.1, 0.4, 0.6}; // 0.4 x 1.5 = 0.6: square pixels
    EXPECT_EQ(CropShape::applyAspect(QStringLiteral("free"), std::nullopt, squareCrop, 1.5).crop, squareCrop);
    // A frame ratio of 0 gives no pixel shape to work from, so the rectangle is returned
    // unchanged.
    EXPECT_EQ(CropShape::applyAspect(QStringLiteral("3:2"), std::nullopt, crop, 0).crop, crop);
}

TEST(CropShape, ApplyAspectOnOriginalGivesTheWholeNumberKey) {
    const CropShape::Turned turned =
        CropShape::applyAspect(QStringLiteral("original"), 1.5, {0.25, 0.25, 0.5, 0.5}, 1.5);
    // The key changes from "original" because that name stands for the 1.5 shape and cannot
    // express its turned form.
    EXPECT_EQ(turned.key, "2:3");
    // Longer side 0.75 (pixel units) kept: 0.5 x 0.75 pixels, i.e. width 1/3 of the frame.
    expectRect(turned.crop, {0.5 - 1.0 / 6, 0.125, 1.0 / 3, 0.75});
}

TEST(CropShape, FitKeepsShapeAfterFrameChange) {
    // A full 3:2 crop in a 3:2 frame; the frame becomes square: the largest 3:2 shape, centred.
    expectRect(CropShape::fit(CropRect::full(), QStringLiteral("3:2"), std::nullopt, 1.5, 1),
               {0, 1.0 / 6, 1, 2.0 / 3});
    const CropRect crop{0.1, 0.2, 0.3, 0.4};
    // A free crop has no shape to keep, and below, an old frame ratio of 0 cannot be used; both
    // return the crop exactly.
    EXPECT_EQ(CropShape::fit(crop, QStringLiteral("free"), std::nullopt, 1.5, 1), crop);
    EXPECT_EQ(CropShape::fit(crop, QStringLiteral("4:3"), std::nullopt, 0, 1), crop);
    const CropRect fitting{0.2, 0.2, 0.4, 0.4};
    // Equal fractions in an unchanged 1.5 frame already have the 1.5 shape. The exact comparison
    // makes sure that repeated fitting does not shift such a crop.
    EXPECT_EQ(CropShape::fit(fitting, QStringLiteral("original"), 1.5, 1.5, 1.5), fitting);
}
