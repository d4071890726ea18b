#pragma once

#include "ui/shell/error_presenter.h"

#include <QStringList>

namespace kavrin::test {

// Keeps every text shown to the user, in order.
class RecordingErrorPresenter final : public ErrorPresenter {
public:
    void present(const QString &text) override { shown << text; }
    QStringList shown;
};

} // namespace kavrin::test
