/*
 * Holds what the user typed, sends either a link request or a password sign-in to the pool, and
 * brings the outcome back to the UI thread. An empty password is what selects the link. Success is
 * not announced from the request itself: signedIn() is emitted from the account notice, so a typed
 * password and a link opened in a mail end on the same path.
 */
#include "sheets/SignInForm.h"

#include "model/Outcome.h"
#include "sharing/Account.h"
#include "sharing/AccountNotifier.h"

#include <QCoreApplication>
#include <QPointer>

namespace lumivale {

SignInForm::SignInForm(QThreadPool* pool, QObject* parent) : QObject(parent), pool_(pool ? pool : QThreadPool::globalInstance()) {
    connect(&AccountNotifier::instance(), &AccountNotifier::changed, this, [this] {
        // The notice also comes when a session ends, which is no sign-in.
        if (!Account::isSignedIn()) return;
        // Signed in, by whatever road: the link waited for, a typed password or an error are over, so a
        // form shown again later (after a sign-out) starts afresh.
        if (sent_ || error_ || !password_.isEmpty()) {
            sent_ = false;
            error_.reset();
            password_.clear();
            Q_EMIT stateChanged();
        }
        // Emitted after the fields are reset, and also when there was nothing to reset.
        Q_EMIT signedIn();
    });
}

void SignInForm::setEmail(const QString& email) {
    if (email_ == email) return;
    email_ = email;
    Q_EMIT stateChanged();
}

void SignInForm::setPassword(const QString& password) {
    if (password_ == password) return;
    password_ = password;
    Q_EMIT stateChanged();
}

QString SignInForm::introText() const {
    if (sent_)
        return tr("Check ") + email_ + tr(" for an email from us and click the link in it. It brings you straight back here, signed in.");
    return tr("Sign in to share albums and see them from anywhere. Enter your email and we'll send you a sign-in link. "
              "If you've set a password, you can use that.");
}

QString SignInForm::buttonTitle() const { return password_.isEmpty() ? tr("Email Me a Sign-In Link") : tr("Sign In"); }

bool SignInForm::buttonEnabled() const { return !working_ && email_.contains(QLatin1Char('@')); }

void SignInForm::submit() {
    const QString email = email_.trimmed().toLower();
    if (!email.contains(QLatin1Char('@')) || working_) return;
    email_ = email;
    working_ = true;
    error_.reset();
    Q_EMIT stateChanged();
    const QString password = password_;
    // The form may be destroyed while the request runs. The worker only carries the guard along;
    // it is tested in the queued call on the application object's thread, where the form lives.
    QPointer<SignInForm> guard(this);
    pool_->start([guard, email, password] {
        const Outcome<bool> outcome = attempt([&] {
            if (password.isEmpty()) {
                Account::sendSignInLink(email);
                return true;
            }
            Account::signInWithPassword(email, password);
            return false;
        });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, outcome] {
                if (guard) guard->finished(outcome.value.value_or(false), outcome.ok() ? std::nullopt : std::optional<QString>(outcome.error));
            },
            Qt::QueuedConnection);
    });
}

// Runs on the UI thread and ends the working state in all three cases. A failed attempt keeps the
// password for another try.
void SignInForm::finished(bool linkSent, const std::optional<QString>& error) {
    working_ = false;
    if (error) {
        error_ = error;
    } else if (linkSent) {
        sent_ = true;
    } else {
        password_.clear();
    }
    Q_EMIT stateChanged();
}

// Goes back to the entry fields with the address still filled in, ready to be corrected.
void SignInForm::useDifferentEmail() {
    sent_ = false;
    error_.reset();
    Account::clearLinkRequest();
    Q_EMIT stateChanged();
}

} // namespace lumivale
