#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace kavrin {

struct AppContext;

// The classification half of the import track list: a pass turns every file of the file list
// that has no track yet into a classified track, then runs the stereo-to-mono step and reports
// the pass. Passes never overlap; files that arrive during one are taken by a follow-up pass.
// Made through create(): a running pass keeps the object alive after its list has gone.
class TrackClassification : public std::enable_shared_from_this<TrackClassification> {
public:
    static std::shared_ptr<TrackClassification> create(AppContext &context);
    ~TrackClassification();
    TrackClassification(const TrackClassification &) = delete;
    TrackClassification &operator=(const TrackClassification &) = delete;

    // The list's hot keys (none yet), then a pass.
    QCoro::Task<> loadAll();
    // One pass; returns at once while another runs or when no file lacks a track.
    QCoro::Task<> classifyInstrumentsNew();
    bool isProcessing() const { return isProcessing_; }

    // The list's rebuild, called where a pass changes what the rows show; the list clears it
    // when it goes, and the passes then run on without a view.
    std::function<void()> rebuild;

private:
    explicit TrackClassification(AppContext &context);

    AppContext &context_;
    bool isProcessing_ = false;
};

} // namespace kavrin
