#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale::Merge {

// The failures of both merges; what() is the sentence the user sees.
class MergeError : public std::runtime_error {
public:
    enum class Case { cannotOpen, tooFew, differentSizes, noOverlap, failed };
    // fileName: the file's name with its extension, for cannotOpen.
    explicit MergeError(Case c, const QString& fileName = {});
    Case errorCase() const { return case_; }
    static QString errorDescription(Case c, const QString& fileName = {});

private:
    Case case_;
};

// The file writer's failure: what() is the system's own reason, passed on unchanged.
class MergeWriteError : public std::runtime_error {
public:
    explicit MergeWriteError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

} // namespace lumivale::Merge
