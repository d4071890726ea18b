#pragma once

#include "engines/daw/logic/logic_import_engine.h"
#include "features/import/import_needs.h"

#include <QDialog>
#include <QString>

#include <functional>

namespace kavrin {

// Tells the user why Logic Pro can't be driven: the probe's message, "Open Settings" (runs
// `openSettings` and stays open, so the steps can be read while following them) and "OK".
class CantControlLogicDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextWidth = 460;
    static constexpr int kPadding = 24;
    static constexpr qreal kRadius = 10;
    static constexpr qreal kLineHeight = 1.35;

    CantControlLogicDialog(const QString &message, std::function<void()> openSettings, QWidget *parent = nullptr);

    QString message() const { return message_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString message_;
};

// The dialog as the Logic import engine shows it: over the root navigator while the app has a
// current view (nothing otherwise), completing once it has closed. "Open Settings" failures are
// shown like those of any work the user started.
ShowCantControlLogic showCantControlLogicDialog(ImportNeeds needs);

} // namespace kavrin
