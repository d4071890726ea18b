#pragma once

#include <QFont>
#include <QLabel>
#include <QStaticText>

namespace kavrin {

// A label of one line of plain text whose laid-out text is kept, per text and font, for the whole
// app: a caption shown again, in the next dialog of its kind, is neither measured nor shaped anew.
// It measures and aligns its text as a plain label does.
class StaticTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit StaticTextLabel(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QStaticText &laidOut() const;

    // The kept layout, and the text and font it was made for.
    mutable QStaticText laidOut_;
    mutable QString laidOutText_;
    mutable QFont laidOutFont_;
    mutable bool hasLayout_ = false;
};

} // namespace kavrin
