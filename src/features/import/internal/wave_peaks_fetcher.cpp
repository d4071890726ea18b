#include "features/import/internal/wave_peaks_fetcher.h"

#include "base/async/on_worker.h"
#include "base/utils/log.h"
#include "engines/repositories/local_server_paths.h"
#include "models/import/instrument.h"
#include "models/local_server/wave_answer.h"

#include <QScopeGuard>

#include <variant>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Finer peaks come as answers of hundreds of kilobytes: reading them, and freeing the answer, held
// the window a few milliseconds each.
constexpr qsizetype kReadAwayBytes = 64 * 1024;

QCoro::Task<WavePeaks> peaksOf(HttpResponse answer, int columns) {
    if (answer.body.size() < kReadAwayBytes) {
        co_return WavePeaks(wavePeaks(answer.data), columns);
    }
    // The answer goes with the work, so that it is freed there too. A failure comes back as its
    // text: only a QException crosses the thread.
    // Narrowed there too, so the UI thread only ever holds the compact peaks.
    auto read = co_await onWorker([answer = std::move(answer), columns]() mutable {
        const HttpResponse held = std::move(answer);
        try {
            return std::variant<WavePeaks, QString>(WavePeaks(wavePeaks(held.data), columns));
        } catch (const CompanionHttpError &error) {
            return std::variant<WavePeaks, QString>(error.message());
        }
    });
    if (auto *failure = std::get_if<QString>(&read)) {
        throw CompanionHttpError(*failure);
    }
    co_return std::move(std::get<WavePeaks>(read));
}

} // namespace

std::shared_ptr<WavePeaksFetcher> WavePeaksFetcher::create(Hooks hooks) {
    return std::shared_ptr<WavePeaksFetcher>(new WavePeaksFetcher(std::move(hooks)));
}

void WavePeaksFetcher::getWave(int points, const std::shared_ptr<Instrument> &track) {
    if (closed_ || !track || !asked_.insert(track->key).second) {
        return;
    }
    waiting_.push_back({track, track->key, points});
    startWaiting();
}

void WavePeaksFetcher::getWaveAgain(int points, const std::shared_ptr<Instrument> &track) {
    if (track && failed_.erase(track->key) > 0) {
        asked_.erase(track->key);
    }
    getWave(points, track);
}

void WavePeaksFetcher::getWider(int points, const std::shared_ptr<Instrument> &track) {
    // Coarser peaks are still on their way to the finest, which come narrowed to the width then.
    const int finest = points * kResolutions[std::size(kResolutions) - 1];
    if (closed_ || !track || track->samples.points() < finest || !widening_.insert(track->key).second) {
        return;
    }
    waiting_.push_back({track, track->key, points, std::size(kResolutions) - 1});
    startWaiting();
}

void WavePeaksFetcher::close() {
    closed_ = true;
    scope_.cancel();
    failed_.clear();
    widening_.clear();
    waiting_.clear();
    deferred_.clear();
    hooks_ = {};
}

void WavePeaksFetcher::resumeRefinements() {
    if (closed_ || deferred_.empty() || (hooks_.refineLater && hooks_.refineLater())) {
        return;
    }
    std::move(deferred_.begin(), deferred_.end(), std::back_inserter(waiting_));
    deferred_.clear();
    startWaiting();
}

void WavePeaksFetcher::startWaiting() {
    while (!closed_ && fetching_ < kMaxTracksAtOnce && !waiting_.empty()) {
        Queued next = std::move(waiting_.front());
        waiting_.pop_front();
        if (!stillWanted(next.track)) {
            continue;
        }
        ++fetching_;
        scope_.start(fetch(std::move(next)));
    }
}

std::shared_ptr<Instrument> WavePeaksFetcher::stillWanted(const std::weak_ptr<Instrument> &track) const {
    auto held = track.lock();
    if (closed_ || !held || (hooks_.isListed && !hooks_.isListed(*held))) {
        return nullptr;
    }
    return held;
}

QCoro::Task<> WavePeaksFetcher::fetch(Queued queued) {
    const auto self = shared_from_this();
    // Counted out however the fetch ends, close() ending its request included.
    auto counted = qScopeGuard([this, key = queued.key] {
        --fetching_;
        widening_.erase(key);
    });
    std::shared_ptr<LocalServerApi> client = clients_.take(hooks_.makeClient);
    for (std::size_t resolution = queued.from; resolution < std::size(kResolutions); ++resolution) {
        if (resolution > queued.from && hooks_.refineLater && hooks_.refineLater()) {
            queued.from = resolution;
            deferred_.push_back(std::move(queued));
            break;
        }
        const int factor = kResolutions[resolution];
        QString path;
        if (const auto track = stillWanted(queued.track)) {
            path = track->originalFilePath.value_or(fileDisplayPath(track->file));
        }
        if (!client || path.isEmpty()) {
            break;
        }
        WavePeaks peaks;
        try {
            const int columns = hooks_.columns ? hooks_.columns() : 0;
            peaks = co_await peaksOf(co_await client->get(waveRequestPath(path, queued.points * factor)), columns);
        } catch (const CompanionHttpError &error) {
            // The card just keeps the last peaks it had, until the user asks again.
            logDebug(u"No waveform peaks for "_s + path + u": "_s + error.message());
            failed_.insert(queued.key);
            break;
        }
        const auto track = stillWanted(queued.track);
        if (!track) {
            break;
        }
        track->samples = std::move(peaks);
        if (hooks_.changed) {
            hooks_.changed(*track);
        }
    }
    if (!closed_) {
        clients_.giveBack(std::move(client));
    }
    counted.dismiss();
    --fetching_;
    widening_.erase(queued.key);
    startWaiting();
}

std::vector<double> wavePeaks(const nlohmann::json &answer) {
    try {
        return WaveAnswer::fromJson(answer).peaks;
    } catch (const Failure &failure) {
        // A garbled answer fails as a failed request does: the card keeps its peaks.
        throw CompanionHttpError(failure.message());
    }
}

} // namespace kavrin
