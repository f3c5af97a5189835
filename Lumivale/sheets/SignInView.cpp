/*
 * Shows a SignInForm and passes typing, Return and clicks on to it. Each stateChanged from the
 * form leads to refresh(), which switches between the entry fields and the wait for the mailed
 * link. A completed sign-in is handed to the callback given at construction.
 */
#include "sheets/SignInView.h"

#include "controls/SmallSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivale {
SignInView::SignInView(std::function<void()> onSignedIn, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Plain text: the intro holds the typed address, the error the server's sentence.
    intro_ = new QLabel;
    intro_->setTextFormat(Qt::PlainText);
    intro_->setWordWrap(true);
    intro_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(intro_);

    waiting_ = new QWidget;
    auto* waitingRow = new QHBoxLayout(waiting_);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->addWidget(smallSpinner(waiting_));
    auto* waitingText = new QLabel(tr("Waiting for you to click the link…"));
    waitingText->setTextFormat(Qt::PlainText);
    waitingText->setForegroundRole(QPalette::PlaceholderText);
    waitingRow->addWidget(waitingText);
    waitingRow->addStretch(1);
    layout->addWidget(waiting_);
    different_ = new QPushButton(tr("Use a different email"));
    layout->addWidget(different_, 0, Qt::AlignLeft);

    email_ = new QLineEdit;
    email_->setPlaceholderText(tr("Email"));
    layout->addWidget(email_);
    password_ = new QLineEdit;
    password_->setPlaceholderText(tr("Password (only if you've set one)"));
    password_->setEchoMode(QLineEdit::Password);
    layout->addWidget(password_);
    button_ = new QPushButton;
    layout->addWidget(button_, 0, Qt::AlignLeft);
    spinner_ = smallSpinner(this);
    layout->addWidget(spinner_);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #ff453a;"));
    layout->addWidget(error_);

    // textEdited reports only the user's typing, so the setText() calls in refresh() do not loop
    // back into the form.
    connect(email_, &QLineEdit::textEdited, &form_, &SignInForm::setEmail);
    connect(password_, &QLineEdit::textEdited, &form_, &SignInForm::setPassword);
    // Return in either field submits just as the button does; submit() itself turns down an
    // address without an @ or a second request while one is running.
    connect(email_, &QLineEdit::returnPressed, &form_, &SignInForm::submit);
    connect(password_, &QLineEdit::returnPressed, &form_, &SignInForm::submit);
    connect(button_, &QPushButton::clicked, &form_, &SignInForm::submit);
    connect(different_, &QPushButton::clicked, &form_, &SignInForm::useDifferentEmail);
    connect(&form_, &SignInForm::stateChanged, this, &SignInView::refresh);
    // The callback is moved into the connection, which keeps it as long as the view and the form
    // are connected. An empty one is skipped, since calling it would throw.
    connect(&form_, &SignInForm::signedIn, this, [onSignedIn = std::move(onSignedIn)] {
        if (onSignedIn) onSignedIn();
    });
    // Gives the intro and the button their first texts and hides the waiting row, the spinner and
    // the error until they are needed.
    refresh();
}

// Sets everything from the form's current state, so it can be run again at any time.
void SignInView::refresh() {
    intro_->setText(form_.introText());
    const bool sent = form_.sent();
    waiting_->setVisible(sent);
    different_->setVisible(sent);
    email_->setVisible(!sent);
    password_->setVisible(!sent);
    button_->setVisible(!sent);
    // Unchanged text is left alone to keep the cursor in place. When the form has changed it, by
    // tidying the address in submit() or clearing the password after a sign-in, the field takes
    // over the new value.
    if (email_->text() != form_.email()) email_->setText(form_.email());
    if (password_->text() != form_.password()) password_->setText(form_.password());
    button_->setText(form_.buttonTitle());
    button_->setEnabled(form_.buttonEnabled());
    // Depends on working() alone, so it turns while a request is out, whereas the waiting row
    // stays for as long as a sent link is open.
    spinner_->setVisible(form_.working());
    error_->setVisible(form_.error().has_value());
    error_->setText(form_.error().value_or(QString()));
}

} // namespace lumivale
