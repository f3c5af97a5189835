// These tests render with the real AI mask detector and denoised cache, as the app does.
#include "analysis/RenderServices.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lumivale::RenderServices::install();
    return RUN_ALL_TESTS();
}
