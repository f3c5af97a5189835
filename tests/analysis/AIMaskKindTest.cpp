/*
 * Pins the texts of the AI mask kinds, the choice of mask image for a recipe's mask, and the blank
 * mask that the detector gives for a file it cannot open.
 */
#include "render/AIMaskDetector.h"
#include "render/AIMaskKind.h"
#include "recipe/Mask.h"

#include <gtest/gtest.h>

using namespace lumivale;

TEST(AIMaskKind, CasesAndTextsInOrder) {
    const QStringList names{"subject", "people", "sky", "skin", "eyes", "lips", "teeth",
                            "person1", "person2", "person3", "person4"};
    // Stops the test on a wrong count, since the loop indexes both lists up to 10.
    ASSERT_EQ(allAIMaskKinds().size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(rawValue(allAIMaskKinds()[i]), names[i]);
        EXPECT_EQ(aiMaskKindFromRawValue(names[i]), allAIMaskKinds()[i]);
    }
    // Matching is case-sensitive, and "background" has no image of its own: aiKind maps it to the
    // subject image.
    EXPECT_FALSE(aiMaskKindFromRawValue("Subject"));
    EXPECT_FALSE(aiMaskKindFromRawValue("background"));
    EXPECT_FALSE(aiMaskKindFromRawValue(""));
}

// The person number matters for "people" alone: 1 to 4 pick one person, while 0, -1 and 5 fall
// back to the image of everybody.
TEST(AIMaskKind, MaskKindsMapToTheirImages) {
    const struct {
        const char* kind;
        std::int64_t person;
        std::optional<AIMaskKind> expected;
    } cases[] = {
        {"subject", 0, AIMaskKind::subject}, {"background", 3, AIMaskKind::subject},
        {"people", 0, AIMaskKind::people},   {"people", -1, AIMaskKind::people},
        {"people", 5, AIMaskKind::people},   {"people", 1, AIMaskKind::person1},
        {"people", 4, AIMaskKind::person4},  {"sky", 2, AIMaskKind::sky},
        {"skin", 0, AIMaskKind::skin},       {"eyes", 0, AIMaskKind::eyes},
        {"lips", 0, AIMaskKind::lips},       {"teeth", 0, AIMaskKind::teeth},
        {"linear", 0, std::nullopt},         {"radial", 1, std::nullopt},
        {"brush", 0, std::nullopt},          {"color", 0, std::nullopt},
        {"Sky", 0, std::nullopt},            {"", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        Mask mask(c.kind);
        mask.kind = c.kind;
        mask.person = c.person;
        EXPECT_EQ(aiKind(mask), c.expected) << c.kind << " " << c.person;
    }
}

TEST(AIMaskDetector, AnUnreadableFileGivesTheFallback) {
    const Image fallback = AIMaskDetector::fallbackImage();
    EXPECT_EQ(fallback.width(), 16);
    EXPECT_EQ(fallback.height(), 16);
    EXPECT_EQ(fallback.channels(), 1);
    const Image found = AIMaskDetector::instance()->makeMask(AIMaskKind::sky, "/nowhere.jpg");
    EXPECT_EQ(found.width(), 16);
    // A maximum of 0 means that the mask selects nothing, so a failed detection leaves the photo
    // unmasked.
    EXPECT_EQ(*std::max_element(found.data(), found.data() + found.floatCount()), 0.0f);
}
