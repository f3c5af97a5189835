#pragma once

// A model on a scratch catalog with two small photos, the first focused and holding three masks, and an
// edit session with the mask actions over both.

#include "browser/BrowserTestSupport.h"
#include "model/EditSession.h"
#include "model/MaskActions.h"

#include <QCoreApplication>

namespace lumivale::testing {

class MaskTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
        open(makeFolder("shoot", {"a.jpg", "b.jpg"}));
        a = id("a.jpg");
        b = id("b.jpg");
        model->setSelectedID(a);
        session = std::make_unique<EditSession>(*model);
        actions = std::make_unique<MaskActions>(*model, *session);

        // One mask with two added shapes, one subtracted and one "Only where"; a named sky with a slider
        // set; a linear gradient not drawn yet.
        Mask shaped = Mask::blank("radial");
        shaped.plus = {Mask("brush"), Mask("sky")};
        shaped.minus = {Mask("linear")};
        shaped.intersect = {Mask("color")};
        Mask sky("sky");
        sky.name = "Sky";
        sky.exposure = 0.5;
        EditRecipe recipe;
        recipe.masks = {shaped, sky, Mask::blank("linear")};
        model->setRecipe(recipe, a);
        start_ = recipe;
    }
    void TearDown() override {
        actions.reset();
        session.reset();
        BrowserTest::TearDown();
    }

    const Mask& mask(int index) const { return start_.masks[size_t(index)]; }
    qsizetype undos() const { return qsizetype(model->undoStack(a).size()); }
    qsizetype redos() const { return qsizetype(model->redoStack(a).size()); }
    EditRecipe recipe() const { return model->currentRecipe(); }
    void settleUI() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QString a, b;
    EditRecipe start_;
    std::unique_ptr<EditSession> session;
    std::unique_ptr<MaskActions> actions;
};

} // namespace lumivale::testing
