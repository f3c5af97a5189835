#pragma once

// An edit session on a scratch model, with an opener whose opens finish only when the test lets them and
// a render function that records what it was asked for.

#include "ModelTestSupport.h"
#include "model/EditSession.h"
#include "render/Renderer.h"
#include "support/EventWait.h"

#include <QHash>
#include <condition_variable>
#include <mutex>

namespace lumivale::testing {

// Opens photo files for real, each open waiting until the test releases its file name.
struct ScriptedOpener {
    std::mutex lock; // guards everything below
    std::condition_variable changed;
    QStringList started;       // file names asked for, in order
    QHash<QString, int> permits; // opens of a file name allowed to finish
    bool releaseAll = false;
    int finished = 0;

    std::shared_ptr<PhotoSource> open(const QString& path) {
        const QString name = QFileInfo(path).fileName();
        {
            std::unique_lock<std::mutex> locked(lock);
            started.append(name);
            changed.notify_all();
            changed.wait(locked, [&] { return releaseAll || permits.value(name) > 0; });
            if (!releaseAll) --permits[name];
        }
        std::shared_ptr<PhotoSource> source = PhotoSource::open(path);
        std::lock_guard<std::mutex> locked(lock);
        ++finished;
        return source;
    }
    void release(const QString& name, int count = 1) {
        std::lock_guard<std::mutex> locked(lock);
        permits[name] += count;
        changed.notify_all();
    }
    void openAll() {
        std::lock_guard<std::mutex> locked(lock);
        releaseAll = true;
        changed.notify_all();
    }
    QStringList startedNames() {
        std::lock_guard<std::mutex> locked(lock);
        return started;
    }
    int finishedCount() {
        std::lock_guard<std::mutex> locked(lock);
        return finished;
    }
};

// One render the session asked for.
struct RecordedRender {
    EditRecipe recipe;
    GeometryMode mode = GeometryMode::final;
    std::optional<QString> mask;
    double scale = 0;
};

// Renders with the real renderer (unless told to fail) and records every call.
struct RecordingRender {
    std::mutex lock; // guards calls and failing
    std::vector<RecordedRender> calls;
    bool failing = false;

    std::optional<Image> render(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                const std::optional<QString>& mask, double scale) {
        {
            std::lock_guard<std::mutex> locked(lock);
            calls.push_back({recipe, mode, mask, scale});
            if (failing) return std::nullopt;
        }
        return Renderer::render(source, recipe, mode, mask, scale);
    }
    std::vector<RecordedRender> taken() {
        std::lock_guard<std::mutex> locked(lock);
        return std::exchange(calls, {});
    }
    void setFailing(bool on) {
        std::lock_guard<std::mutex> locked(lock);
        failing = on;
    }
};

class EditSessionTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        start();
    }
    void TearDown() override {
        session.reset();
        opener->openAll();
        if (model) {
            EXPECT_TRUE(settle(*model));
        }
        Renderer::maskOverlayStyle.store(Renderer::MaskOverlayStyle::red);
        ModelTest::TearDown();
    }

    EditSession::Services services() {
        EditSession::Services services;
        services.open = [opener = opener](const QString& path) { return opener->open(path); };
        services.render = [render = render](PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                            const std::optional<QString>& mask, double scale) {
            return render->render(source, recipe, mode, mask, scale);
        };
        return services;
    }
    EditSession& newSession() {
        session = std::make_unique<EditSession>(*model, services());
        return *session;
    }

    // A photo record of a small JPEG of the test scene written at name (width x height pixels).
    Photo jpegPhoto(const QString& id, const QString& name, int width = 48, int height = 32) {
        const QString path = scratch.path(name);
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(fixtures::writeJPEG(path, width, height));
        }
        Photo photo;
        photo.id = id;
        photo.path = path;
        photo.fileName = name;
        photo.folder = scratch.path(QString());
        return photo;
    }

    // Runs the event loop until the condition holds (at most 60 s).
    static bool waitUntil(const std::function<bool()>& condition) {
        return lumivale::testing::waitUntil(condition, 60000);
    }
    template <class T>
    static std::optional<T> result(QFuture<std::optional<T>> future) {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        if (!future.isFinished() || future.resultCount() == 0) return std::nullopt;
        return future.result();
    }
    // Loads the photo and lets its open finish.
    void show(const Photo& photo, const QList<Photo>& neighbours = {}) {
        session->load(photo, neighbours);
        if (session->source()) return;
        opener->release(photo.fileName);
        ASSERT_TRUE(waitUntil([&] { return session->source() || session->openFailed(); }));
    }
    QStringList openedIDs() const {
        QStringList ids;
        for (const auto& entry : session->opened) ids.append(entry.id);
        return ids;
    }

    std::shared_ptr<ScriptedOpener> opener = std::make_shared<ScriptedOpener>();
    std::shared_ptr<RecordingRender> render = std::make_shared<RecordingRender>();
    std::unique_ptr<EditSession> session;
};

} // namespace lumivale::testing
