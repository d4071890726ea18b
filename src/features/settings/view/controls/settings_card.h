#pragma once

#include <QLayout>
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

// Lays its items out left to right and starts a new line where the next one would not fit, so a
// row of fixed-width pickers wraps on a narrow page.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget *parent = nullptr, int horizontalSpacing = 16, int verticalSpacing = 12);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    std::vector<QLayoutItem *> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

// A wrapping row holding `widgets` in order (the body a settings card is usually given).
QWidget *wrapRow(const std::vector<QWidget *> &widgets, QWidget *parent = nullptr);

} // namespace kavrin
