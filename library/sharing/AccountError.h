#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// The account client's failure; what() is the sentence the user sees.
class AccountError : public std::runtime_error {
public:
    enum class Case { server, notSignedIn };
    static AccountError server(const QString& sentence) { return AccountError(Case::server, sentence); }
    static AccountError notSignedIn() { return AccountError(Case::notSignedIn, notSignedInMessage()); }
    Case errorCase() const { return case_; }
    QString sentence() const { return QString::fromUtf8(what()); }
    static QString notSignedInMessage() { return QStringLiteral("Sign in to your Lumivale account first."); }

private:
    AccountError(Case c, const QString& sentence) : std::runtime_error(sentence.toStdString()), case_(c) {}
    Case case_;
};

} // namespace lumivale
