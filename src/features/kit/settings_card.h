#pragma once

#include "ui/controls/wrap_layout.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace kavrin {

// A titled card of the settings screens: the title (15 pt bold), a 1-pixel separator, then the
// body. It fills the width it is given.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 16;
    static constexpr int kPadding = 16;

    SettingsCard(const QString &title, QWidget *child, QWidget *parent = nullptr);

    QString title() const;
    QWidget *child() const { return child_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *title_;
    QWidget *child_;
};

// A wrapping row holding `widgets` in order (the body a settings card is usually given).
QWidget *wrapRow(const std::vector<QWidget *> &widgets, QWidget *parent = nullptr);

} // namespace kavrin
