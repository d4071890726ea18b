#include "shared/shell/snack_bar.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/utils/log.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"

#include <QLabel>
#include <QWidget>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;

QCoro::Task<> removeLater(Clock &clock, QPointer<QLabel> bar) {
    co_await clock.delay(SnackBarPresenter::kShownFor);
    if (bar) {
        bar->deleteLater();
    }
}

} // namespace

SnackBarPresenter::SnackBarPresenter(QWidget &window, Clock &clock) : window_(&window), clock_(clock) {}

SnackBarPresenter::~SnackBarPresenter() {
    if (bar_) {
        bar_->deleteLater();
    }
}

void SnackBarPresenter::present(const QString &text) {
    if (!window_) {
        logDebug(u"No window to show this failure: "_s + text, LogLevel::error);
        return;
    }
    if (bar_) {
        bar_->deleteLater();
    }
    const AppleHigTheme colors = appTheme(window_);
    auto *bar = new QLabel(text, window_);
    bar->setObjectName(u"snackBar"_s);
    bar->setWordWrap(true);
    bar->setFont(zeltaFont(13));
    bar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->setStyleSheet(u"QLabel#snackBar { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       u" padding: 10px 14px; }"_s
                           .arg(cssColor(colors.elevatedBackground), cssColor(colors.primaryLabel),
                                cssColor(colors.hairline)));
    const int width = qMin(kMaxWidth, qMax(0, window_->width() - 2 * kMargin));
    bar->setFixedWidth(width);
    bar->adjustSize();
    bar->move((window_->width() - bar->width()) / 2, window_->height() - bar->height() - kMargin);
    bar->raise();
    bar->show();
    bar_ = bar;
    startDetached(removeLater(clock_, bar_));
}

} // namespace kavrin
