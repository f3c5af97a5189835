/*
 * Drives real dialogs through key presses and checks what comes back. Each dialog call blocks in
 * its own event loop, so the answer has to be queued before the call is made.
 */
#include "app/DesktopDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace lumivale;

namespace {

// Answers the next modal dialog, from the event loop it runs.
void answerNextDialog(std::function<void(QWidget*)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        // The timer can fire before the dialog is up; then the same answer is queued again for a
        // later turn of the loop.
        if (!dialog) return answerNextDialog(answer);
        answer(dialog);
    });
}

Alert removal() {
    Alert alert;
    alert.message = "Remove it?";
    alert.buttons = {"Cancel", "Remove"};
    alert.cancelButton = 0;
    alert.destructiveButton = 1;
    return alert;
}

} // namespace

TEST(DesktopDialogs, EscapeChoosesTheAlertsCancelButton) {
    QWidget window;
    DesktopDialogs dialogs;
    dialogs.setWindow(&window);
    answerNextDialog([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // Cancel is button 0 and also the first, so Escape here and Return below both give 0.
    EXPECT_EQ(dialogs.showAlert(removal()), 0);
    // Return takes the default button, the first.
    answerNextDialog([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(dialogs.showAlert(removal()), 0);
}

TEST(DesktopDialogs, ATextQuestionGivesTheTextOnAcceptAndNothingOnCancel) {
    QWidget window;
    DesktopDialogs dialogs;
    dialogs.setWindow(&window);
    const Dialogs::TextQuestion question{"Rename collection", "", "Name", "Trips", "Save", "Cancel"};
    answerNextDialog([](QWidget* dialog) {
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "Trips");
        EXPECT_EQ(field->placeholderText(), "Name");
        // The leading space must come back untrimmed.
        field->setText(" Trips 2024");
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.askText(question), QString(" Trips 2024"));
    answerNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    // Cancelling gives nullopt, which a caller can tell from an accepted empty text.
    EXPECT_EQ(dialogs.askText(question), std::nullopt);
}
