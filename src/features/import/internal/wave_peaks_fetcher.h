#pragma once

#include "base/async/task_scope.h"
#include "engines/repositories/local_server_repository.h"

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kavrin {

class Instrument;

// Fetches tracks' waveform peaks from the local server: for each track, N points, then 10 × N,
// then 30 × N, each answer narrowed to the rows' width and replacing the track's samples. A track
// is fetched once per list (once more each time the user asks again after a failed fetch, or the
// rows grow wider than its peaks), a few tracks at a time (the rest wait their turn in the order
// they asked), every request bounded, and an answer for a track that left the list, or that comes
// after close(), is dropped.
class WavePeaksFetcher : public std::enable_shared_from_this<WavePeaksFetcher> {
public:
    // A client bounded by the limit, made when no finished fetch left one; none: the fetch ends
    // without a request.
    using ClientMaker = LocalServerClients::Maker;
    struct Hooks {
        ClientMaker makeClient;
        // Whether the track is still in the list; answers for one that is not are dropped.
        std::function<bool(const Instrument &)> isListed;
        // After new samples were put in this track.
        std::function<void(const Instrument &track)> changed;
        // The widest the rows draw a waveform now, in pixels; none keeps every peak.
        std::function<int()> columns;
        // True while the finer resolutions should wait (a classification pass runs: its answers
        // come first); they go on at resumeRefinements().
        std::function<bool()> refineLater;
    };

    static constexpr int kMaxTracksAtOnce = 4;
    static constexpr std::chrono::seconds kRequestLimit{30};
    static constexpr int kResolutions[] = {1, 10, 30};

    static std::shared_ptr<WavePeaksFetcher> create(Hooks hooks);
    WavePeaksFetcher(const WavePeaksFetcher &) = delete;
    WavePeaksFetcher &operator=(const WavePeaksFetcher &) = delete;

    // The track's peaks from `points` on; a track asked for before is not asked for again.
    void getWave(int points, const std::shared_ptr<Instrument> &track);
    // As getWave, and a track whose last fetch failed is asked for again: the user played or
    // opened its card.
    void getWaveAgain(int points, const std::shared_ptr<Instrument> &track);
    // The finest peaks once more, narrowed to the rows' width now: the rows were drawn wider than
    // the track's peaks were narrowed to. Asked once per track at a time.
    void getWider(int points, const std::shared_ptr<Instrument> &track);
    // Drops the waiting tracks and ends the requests under way; the hooks are not called again.
    void close();
    // The finer resolutions held back by refineLater queue up again, in the order they were held.
    void resumeRefinements();

    int fetching() const { return fetching_; }
    int waiting() const { return int(waiting_.size()); }
    int heldBack() const { return int(deferred_.size()); }

private:
    struct Queued {
        std::weak_ptr<Instrument> track;
        quint64 key;
        int points;
        // The first of kResolutions still to fetch.
        std::size_t from = 0;
    };

    explicit WavePeaksFetcher(Hooks hooks) : hooks_(std::move(hooks)) {}
    void startWaiting();
    QCoro::Task<> fetch(Queued queued);
    std::shared_ptr<Instrument> stillWanted(const std::weak_ptr<Instrument> &track) const;

    Hooks hooks_;
    bool closed_ = false;
    int fetching_ = 0;
    std::deque<Queued> waiting_;
    std::deque<Queued> deferred_;
    std::unordered_set<quint64> asked_;
    std::unordered_set<quint64> failed_;
    // Tracks asked for anew by getWider and not yet answered.
    std::unordered_set<quint64> widening_;
    // The fetches' owner: close() ends them, their requests and those requests' limits.
    TaskScope scope_;
    // The clients of finished fetches, for the next ones.
    LocalServerClients clients_{HttpBounds{kRequestLimit, kRequestLimit, scope_.token()}};
};

// The peaks of a /wave answer; a CompanionHttpError when it holds no list of numbers.
std::vector<double> wavePeaks(const nlohmann::json &answer);

} // namespace kavrin
