/*
 * Carries a sharing failure as an exception that is created through one static function per case,
 * with the case and the bare detail readable beside the finished sentence.
 */
#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// The album sharing's failure; what() is the sentence the user sees.
class ShareError : public std::runtime_error {
public:
    enum class Case { uploadFailed, notSetUp, nothingToShare };
    static ShareError uploadFailed(const QString& detail) { return ShareError(Case::uploadFailed, detail); }
    static ShareError notSetUp() { return ShareError(Case::notSetUp, {}); }
    static ShareError nothingToShare() { return ShareError(Case::nothingToShare, {}); }
    Case errorCase() const { return case_; }
    const QString& detail() const { return detail_; }
    static QString description(Case c, const QString& detail);

private:
    // The base is constructed before the members, so the sentence is composed from the arguments.
    ShareError(Case c, const QString& detail)
        : std::runtime_error(description(c, detail).toStdString()), case_(c), detail_(detail) {}
    Case case_;
    QString detail_;
};

} // namespace lumivale
