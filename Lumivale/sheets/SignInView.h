#pragma once

#include "sheets/SignInForm.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace lumivale {

// The sign-in form: e-mail, optional password, the link or sign-in button; shows and calls SignInForm.
// onSignedIn runs on the UI thread whenever an account-changed notice finds the user signed in.
class SignInView : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(std::function<void()> onSignedIn, QWidget* parent = nullptr);
    SignInForm& form() { return form_; }

private:
    void refresh();

    SignInForm form_;
    QLabel* intro_;
    QLineEdit* email_;
    QLineEdit* password_;
    QPushButton* button_;
    QWidget* waiting_;
    QPushButton* different_;
    QProgressBar* spinner_;
    QLabel* error_;
};

} // namespace lumivale
