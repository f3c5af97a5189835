#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// The account client's failure. sentence() is what the user sees, whole: what() is the same as a C
// string, which ends at the first U+0000 a server or a link may have put in it.
class AccountError : public std::runtime_error {
public:
    enum class Case { server, notSignedIn };
    // status: the HTTP status of the answer the sentence came from; 0 for the client's own sentences.
    static AccountError server(const QString& sentence, int status = 0) { return AccountError(Case::server, sentence, status); }
    static AccountError notSignedIn() { return AccountError(Case::notSignedIn, notSignedInMessage()); }
    // The server stopped taking the session and refused to renew it, so it was removed.
    static AccountError sessionEnded() { return AccountError(Case::notSignedIn, sessionEndedMessage()); }
    Case errorCase() const { return case_; }
    const QString& sentence() const { return sentence_; }
    int status() const { return status_; }
    static QString notSignedInMessage() { return QStringLiteral("Sign in to your Lumivale account first."); }
    static QString sessionEndedMessage() {
        return QStringLiteral("The server no longer accepts your sign-in, so you've been signed out. Sign in again to go on.");
    }

private:
    AccountError(Case c, const QString& sentence, int status = 0)
        : std::runtime_error(sentence.toStdString()), case_(c), sentence_(sentence), status_(status) {}
    Case case_;
    QString sentence_;
    int status_ = 0;
};

} // namespace lumivale
