#pragma once

#include "features/routing/routing_needs.h"
#include "models/import/instrument.h"
#include "models/route_output.h"
#include "state/instrument_notifier.h"
#include "ui/controls/pressable.h"
#include "ui/controls/selectable_row.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kavrin {

// A row's subtitle: "Empty audio file" for digital silence, else the channels (or the stereo-to-mono
// label), the rate in kHz when it is a number and the bit depth, joined by "  ·  ".
QString audioMetaLine(const Instrument &track);

// A click on row `index`: with Shift from the first selected row to it (nothing without one), with
// Cmd a toggle of that row, else that row toggled and every other one cleared.
void clickRoutingRow(const InstrumentNotifier::Tracks &tracks, int index, Qt::KeyboardModifiers modifiers);

// Row `index` takes the choice by hand, every selected row takes it as well (its own hand mark kept),
// and nothing stays selected.
void chooseRoutingDestination(const InstrumentNotifier::Tracks &tracks, int index, const RouteOutput &choice);

// The trash button of a row: invisible until hovered, then red.
class RouteClearButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;

    explicit RouteClearButton(std::function<void()> onClear, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kIconSize + 8, kIconSize + 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One track: name and audio line on the left, the destination picker and the clear button on the
// right; a tinted box in the track's colour, with a strong border while selected. The keyboard
// taps it as the pointer does (SelectableRow).
class RoutingRow : public SelectableRow {
    Q_OBJECT
public:
    static constexpr int kPickerWidth = 180;
    static constexpr qreal kRadius = 10;

    RoutingRow(const RoutingNeeds &needs, std::shared_ptr<Instrument> track,
               std::function<void(Qt::KeyboardModifiers)> onClick, std::function<void(const RouteOutput &)> onSelect,
               std::function<void()> onClear, QWidget *parent = nullptr);

    const std::shared_ptr<Instrument> &track() const { return track_; }
    // Takes up what the track holds now; the picker is made again only when its label changed.
    void refresh();
    QWidget *picker() const { return picker_; }
    RouteClearButton *clearButton() const { return clear_; }
    QString pickerLabel() const { return pickerLabel_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void tap(Qt::KeyboardModifiers modifiers) override;

private:
    void placePicker();
    QCoro::Task<> openPicker();

    RoutingNeeds needs_;
    std::shared_ptr<Instrument> track_;
    std::function<void(Qt::KeyboardModifiers)> onClick_;
    std::function<void(const RouteOutput &)> onSelect_;
    QLabel *name_;
    QLabel *meta_;
    QHBoxLayout *destination_;
    QPointer<QWidget> picker_;
    QString pickerLabel_;
    RouteClearButton *clear_;
};

// The routing page's tracks: the store's own list, a row each, in list order. Every change a row
// makes lands in the shared tracks and asks the page to rebuild.
class RoutingInstrumentList : public QWidget {
    Q_OBJECT
public:
    RoutingInstrumentList(const RoutingNeeds &needs, std::function<void()> rebuildPage, QWidget *parent = nullptr);

    // Rows for the tracks: kept where the same track stays in the same place, else made afresh.
    void setTracks(const InstrumentNotifier::Tracks &tracks);
    QList<RoutingRow *> rows() const;

private:
    RoutingNeeds needs_;
    std::function<void()> rebuildPage_;
    InstrumentNotifier::Tracks tracks_;
    QVBoxLayout *rowsLayout_;
    QList<QPointer<RoutingRow>> rows_;
};

} // namespace kavrin
