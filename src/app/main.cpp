#include "core/async/clock.h"
#include "core/config/app_info.h"
#include "core/utils/file_logger.h"
#include "core/utils/log.h"
#include "platform/paths.h"
#include "platform/termination.h"
#include "shared/shell/app_window.h"

#include <QApplication>

namespace {

void forwardQtMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    kavrin::printLine(message);
}

} // namespace

int main(int argc, char *argv[]) {
    // Qt's own messages are prints like any other and reach the daily log stamped PRINT.
    qInstallMessageHandler(forwardQtMessage);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavrin"));
    kavrin::quitOnTerminationSignals(app);

    kavrin::FileLogger logger(kavrin::Paths::system().home, kavrin::systemClock());
    logger.init();
    kavrin::setPrintHook([&logger](const QString &line) {
        logger.write(line);
        kavrin::writeConsoleLine(kavrin::FileLogger::stripFormat(line));
    });

    kavrin::initAppVersion();
    QApplication::setApplicationVersion(kavrin::appVersion());
    kavrin::logInfo(QStringLiteral("Zelta! ") + kavrin::appVersion() + QStringLiteral(" starting"));

    kavrin::AppWindow window;
    window.show();

    const int code = QApplication::exec();
    kavrin::setPrintHook({});
    qInstallMessageHandler(nullptr);
    return code;
}
