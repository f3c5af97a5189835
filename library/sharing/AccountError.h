#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// The account client's failure. sentence() is what the user sees, whole: what() is the same as a C
// string, which ends at the first U+0000 a server or a link may have put in it.
class AccountError : public std::runtime_error {
public:
    enum class Case { server, notSignedIn };
    static AccountError server(const QString& sentence) { return AccountError(Case::server, sentence); }
    static AccountError notSignedIn() { return AccountError(Case::notSignedIn, notSignedInMessage()); }
    // The server stopped taking the session and refused to renew it, so it was removed.
    static AccountError sessionEnded() { return AccountError(Case::notSignedIn, sessionEndedMessage()); }
    Case errorCase() const { return case_; }
    const QString& sentence() const { return sentence_; }
    static QString notSignedInMessage() { return QStringLiteral("Sign in to your Lumivale account first."); }
    static QString sessionEndedMessage() {
        return QStringLiteral("The server no longer accepts your sign-in, so you've been signed out. Sign in again to go on.");
    }

private:
    AccountError(Case c, const QString& sentence) : std::runtime_error(sentence.toStdString()), case_(c), sentence_(sentence) {}
    Case case_;
    QString sentence_;
};

} // namespace lumivale
