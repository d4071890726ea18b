#pragma once

#include "features/kit/multi_import.h"
#include "ui/controls/pressable.h"

#include <QFont>
#include <QWidget>

class QLabel;
class QPainter;

namespace kavrin {

// The painted pieces of a queue page's session cards.

// A label that shows its text as it is: session names come from the user's files, never markup.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent);

// The 30 px circle at a card's left: a ring while the session opens, a check once it is done,
// its queue number otherwise.
class SessionBadge : public QWidget {
public:
    static constexpr int kSize = 30;
    SessionBadge(SessionCardState state, int number, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SessionCardState state_;
    int number_;
};

// The arrow at a card's right: up while the card is expanded.
class ExpandArrow : public QWidget {
public:
    ExpandArrow(bool up, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool up_;
};

// A step row's icon; the ring is a spinner child.
class StepIcon : public QWidget {
public:
    static constexpr int kSize = 20;
    StepIcon(MultiImportBatchProcessRow::Icon icon, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MultiImportBatchProcessRow::Icon icon_;
};

// A card's rounded box in its state's colours.
class SessionCard : public QWidget {
public:
    SessionCard(const SessionCardLook &look, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SessionCardLook look_;
};

// The card's header row answers taps; its labels let the clicks through to it.
class CardHeader : public Pressable {
public:
    explicit CardHeader(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavrin
