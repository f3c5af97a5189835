#include "app/QuitSignals.h"

#include "AppTestSupport.h"

#include <QTimer>

#include <csignal>

using namespace lumivale;
using namespace lumivale::testing;

class QuitSignalsTest : public AppTest {};

// SIGTERM and SIGINT end the event loop through quit(), so the model's quit hook runs as for File › Quit:
// an edit still waiting for its delayed save, and one already handed to the writer, are in the catalog
// afterwards.
TEST_F(QuitSignalsTest, TerminationEndsTheLoopThroughQuitAndTheModelsHook) {
    startWithPhotos();
    QuitSignals::install();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString photoID = model->photos().first().id, handedID = model->photos().last().id;
        EditRecipe edited;
        edited.tone.exposure = signal == SIGTERM ? 1.5 : -0.5;
        model->setRecipe(edited, handedID);
        model->saveNow(handedID);
        model->setRecipe(edited, photoID);
        ASSERT_TRUE(model->unsaved().contains(photoID));
        QSignalSpy aboutToQuit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        bool hookRanAfterModel = false;
        // Connected after the model's own hook, so it sees what the model left behind.
        auto after = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                      [&] { hookRanAfterModel = model->unsaved().isEmpty(); });
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        EXPECT_EQ(runEventLoop(), 0);
        EXPECT_EQ(aboutToQuit.count(), 1);
        EXPECT_TRUE(hookRanAfterModel);
        const std::optional<EditRecipe> stored = catalog().loadRecipe(photoID);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->tone.exposure, edited.tone.exposure);
        const std::optional<EditRecipe> handed = catalog().loadRecipe(handedID);
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->tone.exposure, edited.tone.exposure);
        QObject::disconnect(after);
    }
}
