#pragma once

#include <QLayout>

#include <vector>

namespace kavrin {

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

} // namespace kavrin
