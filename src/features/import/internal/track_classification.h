#pragma once

#include "models/import/extended_file.h"
#include "models/import/instrument_class.h"
#include "models/import/instrument_type.h"
#include "base/config/local_server_workers.h"
#include "models/json_read.h"
#include "engines/repositories/companion_http.h"
#include "engines/repositories/local_server_repository.h"
#include "features/import/import_needs.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class Instrument;
class LocalServerApi;
class StereoToMono;

// The user's custom type that a file name names: the first class in list order, and within it
// the first custom type, whose name's tokens all occur among the file name's tokens.
struct CustomTypeMatch {
    QString className; // the class's display name
    InstrumentType type;
};
// The lower-cased pieces of a name between runs of "_", "-", blanks and ".".
QStringList nameTokens(const QString &name);
std::optional<CustomTypeMatch> customTypeTokensMatch(const std::vector<InstrumentClass> &classes,
                                                     const QString &fileDisplayName);

// A local-server answer mapped onto the user's classes: "type" the lower-cased class, or "others".
struct CustomType {
    QString name;
    QString type;
};
CustomType getCustomType(const std::vector<InstrumentClass> &classes, const Json &answer);

// The classification half of the import track list: a pass turns every file of the file list
// that has no track yet into a classified track, then runs the stereo-to-mono step and reports
// the pass. Its files are asked for side by side and each track is shown as its answer comes, in
// its place; the list is sorted once, at the end, into the order one-by-one classification, with
// a re-sort after each file, gave. Passes never overlap; files that arrive during one are taken by
// a follow-up pass. Made through create(): a running pass keeps the object alive after its list
// has gone.
class TrackClassification : public std::enable_shared_from_this<TrackClassification> {
public:
    static constexpr std::chrono::seconds connectLimit{15};
    static constexpr std::chrono::seconds receiveLimit{45};
    static constexpr int classifyAttempts = 3;
    static constexpr std::chrono::seconds retryWait{1};
    // Requests in flight at once: twice what the local server handles, the rest waiting there for
    // the next free worker. Large files beyond its few decoders of those wait there too.
    static constexpr int parallelRequests = kClassificationsInFlight;
    // The longest a pass keeps the UI thread at a time with its own work (placeholders, report).
    static constexpr std::chrono::milliseconds kSlice{2};

    static std::shared_ptr<TrackClassification> create(ImportNeeds needs);
    ~TrackClassification();
    TrackClassification(const TrackClassification &) = delete;
    TrackClassification &operator=(const TrackClassification &) = delete;

    // The list's hot keys, then a pass.
    QCoro::Task<> loadAll();
    // One pass; returns at once while another runs or when no file lacks a track.
    QCoro::Task<> classifyInstrumentsNew();
    bool isProcessing() const { return isProcessing_; }

    // The list's rebuild, called where a pass changes what the rows show; the list clears it
    // when it goes, and the passes then run on without a view.
    std::function<void()> rebuild;
    // Registers the list's hot keys again; cleared with `rebuild`.
    std::function<void()> addHotKeys;

    // The list has gone: its callbacks are let go, the pass under way ends with its own files and
    // no pass starts after it (the next list's passes take the files added since).
    void close();

private:
    struct Classified;
    struct Pass;

    explicit TrackClassification(ImportNeeds needs);

    QCoro::Task<> runPass(std::vector<InstrumentFile> newFiles);
    // Takes the pass's files one at a time until none is left; several run side by side.
    QCoro::Task<> classifyLane(std::shared_ptr<Pass> pass);
    // Nothing when the local server reported the file corrupted (its track and file are gone).
    // `localServer`: the lane's client, which asks for each of its files in turn.
    QCoro::Task<std::optional<Classified>> classify(std::shared_ptr<Instrument> track, QString repetition,
                                                    std::shared_ptr<LocalServerApi> localServer);
    QCoro::Task<Classified> classifyCustom(std::shared_ptr<Instrument> track, CustomTypeMatch match,
                                           std::shared_ptr<LocalServerApi> localServer);
    QCoro::Task<std::optional<Classified>> classifyWithLocalServer(std::shared_ptr<Instrument> track,
                                                                   QString repetition,
                                                                   std::shared_ptr<LocalServerApi> localServer);
    // Names, colours and marks the track where it stands; returns its class before the silence check.
    QString applyClassification(const std::shared_ptr<Instrument> &track, const Classified &classified);
    QCoro::Task<> reportPass();
    std::vector<InstrumentFile> filesWithoutTrack() const;
    StereoToMono &stereoToMono();
    void redraw() const;

    ImportNeeds needs_;
    bool isProcessing_ = false;
    bool closed_ = false;
    // The app's stores; a pass that finds them gone after a turn is called off.
    std::weak_ptr<const void> contextAlive_;
    void throwIfContextGone() const;
    // Made at the first pass; remembers the files the user keeps as stereo across passes.
    std::unique_ptr<StereoToMono> stereoToMono_;
    // The lanes' clients, kept for the next pass.
    LocalServerClients clients_{HttpBounds{connectLimit, receiveLimit}};
};

} // namespace kavrin
