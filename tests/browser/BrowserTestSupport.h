#pragma once

// A model on a scratch catalog whose photo analysis the test holds: it finds nothing, and waits while
// `held` is set, so the findings are the ones a test puts in and no vision work slows the views' tests.

#include "model/ModelTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

namespace lumivale::testing {

class BrowserTest : public ModelTest {
protected:
    AppModel& start() {
        AppModel::Environment env = environment();
        env.analyzePhoto = [held = held](const QString&) {
            while (*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::optional<PhotoAnalysis>();
        };
        model = std::make_unique<AppModel>(env);
        EXPECT_TRUE(settle(*model));
        return *model;
    }
    void TearDown() override {
        *held = false;
        if (model) {
            EXPECT_TRUE(settle(*model));
        }
        ModelTest::TearDown();
    }

    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
};

} // namespace lumivale::testing
