#pragma once

#include "state/instrument_notifier.h"

#include <QWidget>

#include <memory>
#include <unordered_map>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class FileNotifier;
class ImportStateFlowNotifier;
class InstrumentClassNotifier;
class TrackClassification;
class TrackRow;
class WavePeaksFetcher;
class ZeltaSpinner;

// The bottom bar's status: a spinner while work goes on, else a check mark, and its text.
struct ImportBarStatus {
    bool working = false;
    QString text;
    bool operator==(const ImportBarStatus &) const = default;
};

// Classification first (processed tracks against the files added), then the stereo-to-mono step
// (converted tracks against all tracks), else done.
ImportBarStatus importBarStatus(bool isClassifying, bool isConvertingToMono, const InstrumentNotifier::Tracks &tracks,
                                std::size_t fileCount);

// The bar that floats over the foot of the list; for now only its status line.
class ImportBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 70;
    static constexpr int kRadius = 16;

    explicit ImportBottomBar(QWidget *parent = nullptr);
    void setStatus(const ImportBarStatus &status);
    const ImportBarStatus &status() const { return status_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImportBarStatus status_;
    ZeltaSpinner *spinner_;
    QWidget *check_;
    QLabel *text_;
};

// The import track list the Import screen shows once there are files or tracks: one row per
// track, kept in place as the tracks are classified, converted and their peaks arrive.
class WaveForms : public QWidget {
    Q_OBJECT
public:
    explicit WaveForms(AppContext &context, QWidget *parent = nullptr);
    ~WaveForms() override;

    const std::shared_ptr<TrackClassification> &classification() const { return classification_; }
    // The row of the track with this key; null when the list shows none.
    TrackRow *rowOf(quint64 key) const;
    // The rows from top to bottom.
    QList<TrackRow *> rows() const;
    const ImportBottomBar &bottomBar() const { return *bar_; }
    // The peaks fetch, which may outlive the list while answers are out.
    std::shared_ptr<const WavePeaksFetcher> peaks() const { return peaks_; }
    // How often the rows were laid out: at most once per turn of the event loop.
    int layoutPasses() const { return layoutPasses_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Many store notifications in one turn of the event loop make one pass.
    void requestLayout();
    void layoutRows();
    // The hot keys and the audio player shared by the track cards are not there yet: nothing to
    // unregister or stop when the list goes.
    void releaseHotKeysAndPlayer() {}

    AppContext &context_;
    std::shared_ptr<InstrumentNotifier> instruments_;
    std::shared_ptr<InstrumentClassNotifier> instrumentClasses_;
    std::shared_ptr<FileNotifier> files_;
    std::shared_ptr<ImportStateFlowNotifier> flow_;
    Subscriptions subscriptions_;
    std::shared_ptr<TrackClassification> classification_;
    std::shared_ptr<WavePeaksFetcher> peaks_;

    QScrollArea *scroll_;
    QVBoxLayout *rowsLayout_;
    std::unordered_map<quint64, TrackRow *> rows_;
    ImportBottomBar *bar_;
    bool layoutQueued_ = false;
    int layoutPasses_ = 0;
};

} // namespace kavrin
