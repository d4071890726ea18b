#include "ui/platform/media_backend.h"

#include <QByteArray>
#include <QtGlobal>

namespace kavrin {

void chooseMediaBackend() {
#ifdef Q_OS_LINUX
    // Qt 6.4 picks GStreamer on Linux, which crashes building its pipeline where plugins are
    // missing; the FFmpeg back end is part of Qt's own package.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
#endif
}

} // namespace kavrin
