#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// The failures the exporter itself defines; what() is the sentence the user sees.
class ExportError : public std::runtime_error {
public:
    enum class Case { cannotOpen, wouldOverwriteOriginal, renderFailed };
    explicit ExportError(Case c);
    Case errorCase() const { return case_; }
    static QString description(Case c);

private:
    Case case_;
};

// A file that could not be written; what() is the system's own reason, passed on unchanged.
class ExportWriteError : public std::runtime_error {
public:
    explicit ExportWriteError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The export was asked to stop before it finished; nothing was written.
class ExportStopped : public std::runtime_error {
public:
    ExportStopped() : std::runtime_error("The export was stopped.") {}
};

} // namespace lumivale
