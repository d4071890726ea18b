/*
 * Asks the C library's allocator to return free pages, at once or through one queued call on the
 * application's thread, which an atomic flag keeps from piling up.
 */
#include "base/utils/freed_memory.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

namespace kavrin {

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#elif defined(__APPLE__)
    ::malloc_zone_pressure_relief(nullptr, 0);
#endif
}

void giveBackFreedMemoryLater() {
    static std::atomic<bool> queued = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr || queued.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [] {
            // Cleared before the work, so a request arriving during it queues another call.
            queued = false;
            giveBackFreedMemory();
        },
        Qt::QueuedConnection);
}

} // namespace kavrin
