#pragma once

#include "export/ExportBatch.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumivale {

// The engine an export run hands its photos to. It exports them in parallel, reports each photo's outcome
// and then, once, that no more will come; both from any thread. stop() starts no further photo; the ones
// under way finish and still report.
class ExportRunner {
public:
    using OnOutcome = std::function<void(const ExportOutcome&)>;
    using OnFinished = std::function<void()>;
    using Factory = std::function<std::unique_ptr<ExportRunner>(std::vector<ExportJob>, OnOutcome, OnFinished)>;

    // May wait for the photos under way: the export sheet lets it go off the UI thread.
    virtual ~ExportRunner() = default;
    virtual void start() = 0;
    virtual void stop() = 0;

    // Runners over ExportBatch, as many photos at a time as the cores and the memory budget allow.
    static Factory batch();
};

} // namespace lumivale
