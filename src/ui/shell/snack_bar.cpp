#include "ui/shell/snack_bar.h"

#include "base/async/clock.h"
#include "base/async/task_scope.h"
#include "base/utils/log.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;
const auto kBarName = u"snackBar"_s;

// A bar's time on the window, owned by the bar: a bar retired sooner ends it.
class BarTime : public QObject {
public:
    BarTime(QLabel *bar, Clock &clock, std::chrono::milliseconds duration) : QObject(bar) {
        scope_.start(removeAfter(clock, duration, bar, scope_.token()));
    }

private:
    static QCoro::Task<> removeAfter(Clock &clock, std::chrono::milliseconds duration, QLabel *bar,
                                     CancellationToken owned) {
        co_await clock.delay(duration, owned);
        bar->deleteLater();
    }

    TaskScope scope_;
};

// The window's current bar: the newest child with the bar's name that is not on its way out.
QLabel *currentBar(const QWidget *window) {
    QLabel *found = nullptr;
    for (QLabel *label : window->findChildren<QLabel *>(kBarName, Qt::FindDirectChildrenOnly)) {
        if (!label->property("leaving").toBool()) {
            found = label;
        }
    }
    return found;
}

// Keeps a content bar at its place along the bottom of the window as the window changes size.
class BarPlacement : public QObject {
public:
    BarPlacement(QLabel *bar, double leftFraction) : QObject(bar), bar_(bar), leftFraction_(leftFraction) {
        bar->window()->installEventFilter(this);
        place();
    }

    void place() {
        const QWidget *window = bar_->parentWidget();
        const int left = qMax(kMargin, qRound(window->width() * leftFraction_));
        const int width = qMax(0, window->width() - left - kMargin);
        // The label has no text of its own: its content's layout decides the height.
        QLayout *layout = bar_->layout();
        bar_->setFixedSize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                              : layout->totalSizeHint().height());
        bar_->move(left, window->height() - bar_->height() - kMargin);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == bar_->parentWidget() && event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }

private:
    QLabel *bar_;
    double leftFraction_;
};

void retireCurrentBar(QWidget *window) {
    if (QLabel *old = currentBar(window)) {
        old->setProperty("leaving", true);
        old->hide();
        old->deleteLater();
    }
}

} // namespace

void showSnackBar(QWidget *context, SnackBarContent message, Clock &clock) {
    if (context == nullptr) {
        logDebug(u"No window to show a notice"_s, LogLevel::error);
        delete message.content;
        return;
    }
    QWidget *window = context->window();
    retireCurrentBar(window);
    const AppleHigTheme colors = appTheme(window);
    // The bar is the host's kind of bar, a label, holding the content in place of a text.
    auto *bar = new QLabel(window);
    bar->setObjectName(kBarName);
    bar->setStyleSheet(u"QLabel#snackBar { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        cssColor(message.background.value_or(colors.windowBackground)), cssColor(colors.hairline)));
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(message.content);
    new BarPlacement(bar, message.leftFraction);
    bar->raise();
    bar->show();
    new BarTime(bar, clock, message.duration);
}

void hideCurrentSnackBar(QWidget *context) {
    if (context != nullptr) {
        retireCurrentBar(context->window());
    }
}

void showSnackBar(QWidget *context, const SnackBar &message, Clock &clock) {
    if (context == nullptr) {
        logDebug(u"No window to show this message: "_s + message.text, LogLevel::error);
        return;
    }
    QWidget *window = context->window();
    retireCurrentBar(window);
    const AppleHigTheme colors = appTheme(window);
    const QColor background = message.background.value_or(colors.elevatedBackground);
    auto *bar = new QLabel(window);
    bar->setObjectName(kBarName);
    // Names and error texts come from outside: never markup.
    bar->setTextFormat(Qt::PlainText);
    bar->setText(message.text);
    bar->setWordWrap(true);
    bar->setFont(zeltaFont(13));
    bar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->setStyleSheet(u"QLabel#snackBar { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       u" padding: 10px 14px; }"_s
                           .arg(cssColor(background), cssColor(colors.primaryLabel), cssColor(colors.hairline)));
    const int width = qMin(kMaxWidth, qMax(0, window->width() - 2 * kMargin));
    bar->setFixedWidth(width);
    bar->adjustSize();
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - kMargin);
    bar->raise();
    bar->show();
    new BarTime(bar, clock, message.duration);
}

QLabel *shownSnackBar(const QWidget *context) {
    return context == nullptr ? nullptr : currentBar(context->window());
}

SnackBarPresenter::SnackBarPresenter(QWidget &window, Clock &clock) : window_(&window), clock_(clock) {}

SnackBarPresenter::~SnackBarPresenter() {
    if (QLabel *bar = this->bar()) {
        bar->deleteLater();
    }
}

QWidget *SnackBarPresenter::host() const {
    // A pop-up is a window of its own over this one: a bar beneath it would go unseen.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && window_ && modal->isVisible()) {
        for (QWidget *below = modal->parentWidget(); below != nullptr; below = below->parentWidget()) {
            if (below->window() == window_) {
                return modal;
            }
        }
    }
    return window_.data();
}

QLabel *SnackBarPresenter::bar() const {
    if (QLabel *shown = shownSnackBar(host())) {
        return shown;
    }
    return shownSnackBar(window_.data());
}

void SnackBarPresenter::present(const QString &text) {
    if (!window_) {
        logDebug(u"No window to show this failure: "_s + text, LogLevel::error);
        return;
    }
    QWidget *over = host();
    if (over != window_) {
        // One failure shown at a time, wherever it went.
        retireCurrentBar(window_);
    }
    showSnackBar(over, SnackBar{text, kShownFor, std::nullopt}, clock_);
}

} // namespace kavrin
