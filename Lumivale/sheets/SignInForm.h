#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <optional>

namespace lumivale {

// The sign-in form's state and rules (the view only shows these members and calls them): an e-mail
// address and either a sign-in link by mail or a password. The requests run on the pool; their results
// come back to the UI thread while the form lives. signedIn() follows every account-changed notice
// that finds a session, also one from a link opened elsewhere; the form then goes back to its entry state.
class SignInForm : public QObject {
    Q_OBJECT
public:
    explicit SignInForm(QThreadPool* pool = nullptr, QObject* parent = nullptr);

    const QString& email() const { return email_; }
    void setEmail(const QString& email);
    const QString& password() const { return password_; }
    void setPassword(const QString& password);
    bool sent() const { return sent_; }
    bool working() const { return working_; }
    const std::optional<QString>& error() const { return error_; }

    QString introText() const;
    QString buttonTitle() const;
    bool buttonEnabled() const;

    // The button and Return in either field.
    void submit();
    void useDifferentEmail();

Q_SIGNALS:
    void stateChanged();
    void signedIn();

private:
    void finished(bool linkSent, const std::optional<QString>& error);

    QThreadPool* pool_;
    QString email_;
    QString password_;
    bool sent_ = false;
    bool working_ = false;
    std::optional<QString> error_;
};

} // namespace lumivale
