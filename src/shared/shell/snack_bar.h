#pragma once

#include "shared/shell/error_presenter.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <chrono>

class QWidget;

namespace kavrin {

class Clock;

// Shows each failure as a bar along the bottom of the window, over its content, until the next
// one replaces it or its time is up. A failure after the window is gone is only in the log.
class SnackBarPresenter final : public ErrorPresenter {
public:
    static constexpr std::chrono::milliseconds kShownFor{6000};

    SnackBarPresenter(QWidget &window, Clock &clock);
    ~SnackBarPresenter() override;

    void present(const QString &text) override;

    // The bar shown now; null when none is.
    QLabel *bar() const { return bar_.data(); }

private:
    QPointer<QWidget> window_;
    Clock &clock_;
    QPointer<QLabel> bar_;
};

} // namespace kavrin
