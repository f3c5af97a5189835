#pragma once

// A model showing a landscape (48 x 32) and a portrait (32 x 48) photo, with an edit session whose proxy
// renders the test can hold, fail or answer with a picture of its own.

#include "browser/BrowserTestSupport.h"
#include "model/EditSession.h"
#include "render/Renderer.h"
#include "support/EventWait.h"

#include <QApplication>
#include <condition_variable>
#include <mutex>

namespace lumivale::testing {

// Renders as the renderer does unless told otherwise; while held, every render waits for release().
struct ScriptedRenders {
    std::mutex lock; // guards everything below
    std::condition_variable changed;
    bool held = false;
    bool failing = false;
    int waiting = 0;
    std::function<std::optional<Image>()> answer; // when set, the picture every render gives

    std::optional<Image> render(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                const std::optional<QString>& mask, double scale) {
        std::function<std::optional<Image>()> given;
        {
            std::unique_lock<std::mutex> locked(lock);
            ++waiting;
            changed.notify_all();
            changed.wait(locked, [&] { return !held; });
            --waiting;
            if (failing) return std::nullopt;
            given = answer;
        }
        if (given) return given();
        return Renderer::render(source, recipe, mode, mask, scale);
    }
    void hold() {
        std::lock_guard<std::mutex> locked(lock);
        held = true;
    }
    void release() {
        std::lock_guard<std::mutex> locked(lock);
        held = false;
        changed.notify_all();
    }
    bool anyWaiting() {
        std::lock_guard<std::mutex> locked(lock);
        return waiting > 0;
    }
};

class EditPanelTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
        const QString folder = scratch.path("shoot");
        QDir().mkpath(folder);
        ASSERT_TRUE(fixtures::writeJPEG(folder + "/land.jpg", 48, 32));
        ASSERT_TRUE(fixtures::writeJPEG(folder + "/port.jpg", 32, 48));
        open(folder);
        EditSession::Services services = EditSession::Services::real();
        services.render = [renders = renders](PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                              const std::optional<QString>& mask, double scale) {
            return renders->render(source, recipe, mode, mask, scale);
        };
        session = std::make_unique<EditSession>(*model, services);
    }
    void TearDown() override {
        renders->release();
        settleUI();
        session.reset();
        BrowserTest::TearDown();
    }

    // Focuses the photo and waits for its original to open.
    void show(const QString& name) {
        model->setSelectedID(id(name));
        session->load(photo(name));
        ASSERT_TRUE(waitUntil([&] { return session->source() != nullptr; }));
        settleUI();
    }
    static bool waitUntil(const std::function<bool()>& condition) {
        return lumivale::testing::waitUntil(condition, 60000);
    }
    static void settleUI() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    qsizetype undos() const {
        return model->selectedID() ? qsizetype(model->undoStack(*model->selectedID()).size()) : 0;
    }
    EditRecipe current() const { return model->currentRecipe(); }
    void store(const EditRecipe& recipe) { model->setRecipe(recipe, *model->selectedID()); }

    std::shared_ptr<ScriptedRenders> renders = std::make_shared<ScriptedRenders>();
    std::unique_ptr<EditSession> session;
};

} // namespace lumivale::testing
