#pragma once

#include "ui/controls/selectable_row.h"
#include "ui/theme/line_icons.h"

#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace kavrin {

class ImportedTrackSquare;
class Instrument;
class ProcessedTrackCard;
struct ProcessedCardValues;


// The file holds only digital silence: the local server's "is_silence" is the text "True".
bool isSilentTrack(const Instrument &track);

// A track's name on its class colour, painted rather than styled: style sheets re-polish a widget
// each time they are set, which a drop of many files pays for every row.
class NamePill : public QLabel {
    Q_OBJECT
public:
    explicit NamePill(QWidget *parent = nullptr);
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour_;
};

// The arrow between a row's two halves; see-through for a silent file, which becomes no track.
class ForwardArrow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 20;

    explicit ForwardArrow(QWidget *parent = nullptr);
    void setShown(bool shown);
    bool isShown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool shown_ = true;
};

// The row of one track: on the left the imported file's card (ImportedTrackSquare), an arrow, and on
// the right the track it becomes (a spinner while it is pending, its name on its class colour). The
// list lends it to one track at a time while that track is in view and refreshes it in place. The
// keyboard taps it and opens its menu as the pointer does (SelectableRow).
class TrackRow : public SelectableRow {
    Q_OBJECT
public:
    // The halves' inner edges, which the list's column headers line up with.
    static constexpr int kSideMargin = 12;
    static constexpr int kHalfGap = 12;

    explicit TrackRow(QWidget *parent = nullptr);

    // How tall the row of this track stands, known without making one: the taller of its cards.
    static int heightFor(const Instrument &track);

    // The track the row shows now.
    quint64 key() const { return key_; }
    void setKey(quint64 key) { key_ = key; }

    // Shows the track as it is now.
    void showTrack(const std::shared_ptr<Instrument> &track, const ProcessedCardValues &values);

    // A left press and its release on the row itself, and a right press (the track menu there).
    std::function<void()> onPressed;
    std::function<void(Qt::KeyboardModifiers modifiers)> onReleased;
    std::function<void(QPoint global)> onContextMenu;
    // Up and Down, when the list decides which row is next (its next track may have no row yet).
    std::function<void(int step)> onStep;

    ProcessedTrackCard *processedCard() const { return card_; }
    QLabel *nameLabel() const;
    // The imported file's card, on the left.
    ImportedTrackSquare *importedCard() const { return imported_; }
    QLabel *fileLabel() const;
    ForwardArrow *arrow() const { return arrow_; }
    bool isPending() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The row takes its taps (its selection gestures come with its cards), so a tap on a row never
    // counts as one on the list's empty space.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tap(Qt::KeyboardModifiers modifiers) override;
    void openMenu() override;
    void moveToNeighbour(int step) override;

private:
    ProcessedTrackCard *card_;
    ImportedTrackSquare *imported_;
    ForwardArrow *arrow_;
    quint64 key_ = 0;
};

} // namespace kavrin
