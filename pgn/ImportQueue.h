#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"

// Notifications the importer sends to its owner. The values are those of the posted window
// messages they stand for (first user message + 1, + 2, + 3).
enum ImportMessage : std::int32_t {
    ImportProgress = 0x401, // first = games, second = errors; every tenth committed game
    ImportFinished = 0x402, // once, when the run has ended
    ImportError = 0x403,    // report holds one error report
};

struct ImportNotification {
    std::int32_t message = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    // The report of an ImportError. The receiver owns it once Post has accepted the
    // notification; if it is refused, it stays with the sender, which frees it.
    std::unique_ptr<String> report;
};

// Where the importer posts its notifications. Post is called on the worker thread and must
// not wait for the owner's thread (queue and return). Returns false when the notification
// could not be queued; it is then left untouched in n.
class IImportQueue {
public:
    virtual ~IImportQueue() = default;
    virtual bool Post(ImportNotification&& n) = 0;
};
