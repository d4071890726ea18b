#pragma once

#include <QLineEdit>
#include <QTimer>

namespace kavrin {

// The search line at the top of the output and routing pickers: a dense, underlined field with
// a leading search glyph and an accent-coloured cursor. `changed` reports every edit made by the
// user.
class ZeltaMenuSearchField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kIconBox = 30;
    static constexpr int kIconSize = 18;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kCursorWidth = 2;
    static constexpr int kFontSize = 13;

    explicit ZeltaMenuSearchField(const QString &hint, QWidget *parent = nullptr);

    // The underline's colour as drawn now: the accent while focused.
    QColor underlineColor() const;

    QSize sizeHint() const override;

signals:
    void changed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void restartBlink();

    QTimer blink_;
    bool cursorOn_ = false;
};

} // namespace kavrin
