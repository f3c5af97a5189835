/*
 * Checks the lookup cube behind the colour mixer: how the band lists are normalised, when a built
 * cube is reused and when none is needed. HSLMath::cube, called directly, serves as the reference
 * for the contents.
 */
#include "render/ColorMixer.h"

#include "recipe/HSLMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;

namespace {
std::vector<double> bands(double red) { return {red, 0, 0, 0, 0, 0, 0, 0}; }
} // namespace

TEST(ColorMixer, SameSettingsReuseTheCube) {
    const QByteArray first = Renderer::hslCubeData(bands(40), bands(0), bands(-10));
    const QByteArray second = Renderer::hslCubeData(bands(40), bands(0), bands(-10));
    // 32 steps per axis, four components per entry and four bytes per component: 524288 bytes.
    EXPECT_EQ(first.size(), 32 * 32 * 32 * 4 * 4);
    EXPECT_EQ(first.constData(), second.constData());  // the kept buffer, not a new build
    const QByteArray changed = Renderer::hslCubeData(bands(41), bands(0), bands(-10));
    // The first array is still held here, so its memory cannot be handed to the new cube and make
    // the addresses match by chance.
    EXPECT_NE(changed.constData(), first.constData());
    EXPECT_NE(changed, first);
    EXPECT_EQ(first, HSLMath::cube(bands(40), bands(0), bands(-10), 32));
}

TEST(ColorMixer, ListsOfAnyLengthAreReadAsEightBands) {
    const QByteArray eight = Renderer::hslCubeData(bands(30), bands(0), bands(0));
    // Missing bands read as 0, and 55 and 66 are dropped because they stand ninth and tenth.
    EXPECT_EQ(Renderer::hslCubeData({30}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 55, 66}), eight);
    EXPECT_EQ(Renderer::hslCubeData({30, NAN}, {NAN}, {}), eight);
    EXPECT_EQ(Renderer::hslCubeData({}, {}, {}), HSLMath::cube(bands(0), bands(0), bands(0), 32));
}

TEST(ColorMixer, CubeOnlyWhenSomeListIsNotEightZeros) {
    EXPECT_EQ(Renderer::colorMixerCube(HSL{}), nullptr);
    HSL empty;
    // An empty list has no effect on colour but is not eight zeros, so a cube is still built.
    empty.hue.clear();
    const auto cube = Renderer::colorMixerCube(empty);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->dimension(), 32);
    HSL set;
    set.saturation[5] = 20;
    EXPECT_NE(Renderer::colorMixerCube(set), nullptr);
}
