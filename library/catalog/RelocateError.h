#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// Why a folder relocation was refused; what() is the sentence shown after "The folder couldn't be
// located: ". Nothing in the catalog has changed when it is thrown.
class RelocateError : public std::runtime_error {
public:
    enum class Case { differentPhotos, sameFolder, notAFolder, wouldLoseEdit };

    static RelocateError differentPhotos(qint64 count) { return RelocateError(Case::differentPhotos, count); }
    static RelocateError sameFolder() { return RelocateError(Case::sameFolder); }
    static RelocateError notAFolder() { return RelocateError(Case::notAFolder); }
    static RelocateError wouldLoseEdit() { return RelocateError(Case::wouldLoseEdit); }

    Case kind() const { return case_; }
    qint64 count() const { return count_; } // differentPhotos only
    QString message() const { return QString::fromStdString(what()); }

    bool operator==(const RelocateError& other) const {
        return case_ == other.case_ && (case_ != Case::differentPhotos || count_ == other.count_);
    }

private:
    explicit RelocateError(Case kind, qint64 count = 0)
        : std::runtime_error(messageFor(kind, count).toStdString()), case_(kind), count_(count) {}

    static QString messageFor(Case kind, qint64 count);

    Case case_;
    qint64 count_;
};

} // namespace lumivale
