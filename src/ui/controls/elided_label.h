#pragma once

#include <QLabel>
#include <QString>

namespace kavrin {

// One line of text cut with an ellipsis to the width it is given; the whole text is its tooltip.
// It asks for the whole text's width and can shrink to nothing.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QString fullText() const { return fullText_; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString fullText_;
};

} // namespace kavrin
