#pragma once

#include "request_guard.h"
#include "sound_file.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kavrin::localserver {

// One decode under way, shared by the call that runs it and the calls that wait for its answer.
template<typename Value>
class Decoding {
public:
    bool done() const {
        const std::lock_guard lock(mutex_);
        return done_;
    }

    // Waits for the answer: the value, or the decode's own error.
    std::shared_ptr<const Value> get() const {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        return value_;
    }

    // Runs `then` once the decode has ended, at once when it has; on the thread that ends it.
    void whenDone(std::function<void()> then) {
        {
            const std::lock_guard lock(mutex_);
            if (!done_) {
                then_.push_back(std::move(then));
                return;
            }
        }
        then();
    }

    // A caller waiting for the answer, and how to tell that its client has left. Once the decode
    // has ended nobody waits: the caller gets the answer at once and nothing of it is kept.
    void addWaiter(StopTest gone) {
        const std::lock_guard lock(mutex_);
        if (!done_) {
            waiters_.push_back(std::move(gone));
        }
    }

    // Whether nobody but the decoding call is still waiting for the answer.
    bool everyWaiterGone() const {
        const std::lock_guard lock(mutex_);
        return std::all_of(waiters_.begin(), waiters_.end(), [](const StopTest &gone) { return gone(); });
    }

    void finish(std::shared_ptr<const Value> value, std::exception_ptr error) {
        std::vector<std::function<void()>> then;
        {
            const std::lock_guard lock(mutex_);
            value_ = std::move(value);
            error_ = std::move(error);
            done_ = true;
            then.swap(then_);
            waiters_.clear();
        }
        ended_.notify_all();
        for (auto &resume : then) {
            resume();
        }
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    bool done_ = false;
    std::shared_ptr<const Value> value_;
    std::exception_ptr error_;
    std::vector<std::function<void()>> then_;
    std::vector<StopTest> waiters_;
};

// What was decoded from recently asked files, keyed by the file's identity as the open handle shows
// it (device and inode, size, modification and change times), so the app's several calls for one
// file decode it once however its path is spelled. A file is decoded by one call at a time: the
// others get that decode's answer, its value or its error, and keep it going while any of them is
// still there. Beside the number of files, the bytes their values hold together may be bounded:
// the least recently asked values go first, never the one just decoded.
template<typename Value>
class FileCache {
public:
    using Clock = std::chrono::steady_clock;
    using Decode = std::function<Value(const OpenFile &, const StopTest &)>;
    using Weigh = std::function<std::size_t(const Value &)>;
    using Pending = std::shared_ptr<Decoding<Value>>;

    explicit FileCache(std::size_t capacity, std::size_t maxBytes = SIZE_MAX, Weigh weigh = {})
        : capacity_(capacity), maxBytes_(maxBytes), weigh_(std::move(weigh)) {}

    // The value for the file, decoding it when it isn't kept. The decode stops at `deadline`, or once
    // the caller is `gone` and nobody else waits for it. With `waited` (from underWay), that decode's
    // answer. Throws what `decode` throws, and PathProblem when the path can't be opened as a
    // regular file.
    std::shared_ptr<const Value> get(const std::string &path, const StopTest &gone, Clock::time_point deadline,
                                     const Decode &decode, const Pending &waited = {}) {
        if (waited) {
            return waited->get();
        }
        const OpenFile file(path);
        const Key key = file.identity();
        Pending decoding;
        bool decodeHere = false;
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = entries_.find(key); found != entries_.end()) {
                recent_.splice(recent_.begin(), recent_, found->second.place);
                decoding = found->second.value;
            } else {
                decoding = std::make_shared<Decoding<Value>>();
                dropEarlierVersions(key);
                recent_.push_front(key);
                entries_.emplace(key, Entry{decoding, 0, recent_.begin()});
                decodeHere = true;
                ++decodes_;
                while (recent_.size() > capacity_) {
                    drop(Key(recent_.back()));
                }
            }
        }
        if (!decodeHere) {
            decoding->addWaiter(gone);
            return decoding->get();
        }
        const StopTest stop = [&] { return Clock::now() >= deadline || (gone() && decoding->everyWaiterGone()); };
        try {
            auto value = std::make_shared<const Value>(decode(file, stop));
            weighIn(key, *value);
            decoding->finish(std::move(value), nullptr);
        } catch (...) {
            // A failed read is not kept: the file may be complete by the next call. It is forgotten
            // before the waiters hear of it, so no later call finds it again.
            forget(key);
            decoding->finish(nullptr, std::current_exception());
        }
        return decoding->get();
    }

    // What a call for the file meets, from one look at it: the decode under way, with `gone` counted
    // among its waiters; or, with none, whether answering means decoding more than `lightBytes` of
    // it (the file is that large and its value isn't kept). Neither when the path can't be opened as
    // a regular file, as the answer then comes at once.
    struct Outlook {
        Pending underWay;
        bool decodesMore = false;
    };
    Outlook outlook(const std::string &path, StopTest gone, std::int64_t lightBytes) const {
        try {
            const OpenFile file(path);
            const std::lock_guard lock(mutex_);
            const auto found = entries_.find(file.identity());
            if (found == entries_.end()) {
                return {nullptr, file.size() > lightBytes};
            }
            if (found->second.value->done()) {
                return {};
            }
            found->second.value->addWaiter(std::move(gone));
            return {found->second.value, false};
        } catch (const PathProblem &) {
            return {};
        }
    }

    Pending underWay(const std::string &path, StopTest gone) const {
        return outlook(path, std::move(gone), INT64_MAX).underWay;
    }

    // Lets the least recently asked values go until those kept weigh at most `bytes` (decodes
    // under way stay).
    void trimTo(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        dropOldestWhileAbove(bytes, std::nullopt);
    }

    // How many decodes ran; for tests and benchmarks.
    std::size_t decodeCount() const {
        const std::lock_guard lock(mutex_);
        return decodes_;
    }

private:
    using Key = OpenFile::Identity;
    struct Entry {
        Pending value;
        std::size_t bytes;
        // Its key's place in recent_: a search of that list for each call cost a worker more than
        // the rest of the call's bookkeeping.
        typename std::list<Key>::iterator place;
    };

    void forget(const Key &key) {
        const std::lock_guard lock(mutex_);
        drop(key);
    }

    // Under the lock.
    void drop(const Key &key) {
        if (const auto found = entries_.find(key); found != entries_.end()) {
            bytes_ -= found->second.bytes;
            recent_.erase(found->second.place);
            entries_.erase(found);
        }
    }

    // Under the lock. What was kept of the file as it was before a change is never asked for
    // again (its change time can't go back), so it goes at once and its memory serves the new
    // decode.
    void dropEarlierVersions(const Key &key) {
        const auto sameFile = [&key](const Key &other) {
            return std::get<0>(other) == std::get<0>(key) && std::get<1>(other) == std::get<1>(key);
        };
        const Key first{std::get<0>(key), std::get<1>(key), INT64_MIN, INT64_MIN, INT64_MIN};
        std::vector<Key> earlier;
        for (auto it = entries_.lower_bound(first); it != entries_.end() && sameFile(it->first); ++it) {
            earlier.push_back(it->first);
        }
        for (const Key &other : earlier) {
            drop(other);
        }
    }

    void weighIn(const Key &key, const Value &value) {
        if (!weigh_) {
            return;
        }
        const std::size_t bytes = weigh_(value);
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            return;
        }
        found->second.bytes = bytes;
        bytes_ += bytes;
        dropOldestWhileAbove(maxBytes_, key);
    }

    // Under the lock: the least recently asked values that are done, other than `keep`.
    void dropOldestWhileAbove(std::size_t bound, const std::optional<Key> &keep) {
        while (bytes_ > bound) {
            const auto oldest = std::find_if(recent_.rbegin(), recent_.rend(), [&](const Key &other) {
                return other != keep && entries_.at(other).bytes > 0;
            });
            if (oldest == recent_.rend()) {
                break;
            }
            drop(Key(*oldest));
        }
    }

    std::size_t capacity_;
    std::size_t maxBytes_;
    Weigh weigh_;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::list<Key> recent_; // most recent first
    std::size_t bytes_ = 0;
    std::size_t decodes_ = 0;
};

} // namespace kavrin::localserver
