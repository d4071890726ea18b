#pragma once

#include "request_guard.h"
#include "sound_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace kavrin::localserver {

// What was decoded from recently asked files, keyed by the file's identity as the open handle shows
// it (device and inode, size, modification and change times), so the app's several calls for one file decode
// it once however its path is spelled. Calls for a file that is being decoded wait for that decode
// instead of starting another. Beside the number of files, the bytes their values hold together may
// be bounded: the least recently asked values go first, never the one just decoded.
template<typename Value>
class FileCache {
public:
    using Decode = std::function<Value(const OpenFile &)>;
    using Weigh = std::function<std::size_t(const Value &)>;

    explicit FileCache(std::size_t capacity, std::size_t maxBytes = SIZE_MAX, Weigh weigh = {})
        : capacity_(capacity), maxBytes_(maxBytes), weigh_(std::move(weigh)) {}

    // Throws what `decode` throws, and PathProblem when the path can't be opened as a regular file.
    std::shared_ptr<const Value> get(const std::string &path, const StopTest &stop, const Decode &decode) {
        const OpenFile file(path);
        const Key key = file.identity();
        for (;;) {
            std::promise<std::shared_ptr<const Value>> promise;
            Pending pending;
            bool decodeHere = false;
            {
                const std::lock_guard lock(mutex_);
                recent_.remove(key);
                recent_.push_front(key);
                if (const auto found = entries_.find(key); found != entries_.end()) {
                    pending = found->second.value;
                } else {
                    pending = promise.get_future().share();
                    entries_.emplace(key, Entry{pending, 0});
                    decodeHere = true;
                    ++decodes_;
                    while (recent_.size() > capacity_) {
                        drop(recent_.back());
                    }
                }
            }
            if (decodeHere) {
                try {
                    auto value = std::make_shared<const Value>(decode(file));
                    weighIn(key, *value);
                    promise.set_value(std::move(value));
                } catch (...) {
                    // A failed read is not kept: the file may be complete by the next call. It is
                    // forgotten before the waiters hear of it, so none of them finds it again.
                    forget(key);
                    promise.set_exception(std::current_exception());
                }
            }
            try {
                return pending.get();
            } catch (const DecodeStopped &) {
                // The request that was decoding has stopped (its client left or its time ran out);
                // this one decodes for itself while its own time lasts.
                if (decodeHere || stop()) {
                    throw;
                }
            }
        }
    }

    // Whether answering for the file means decoding more than `lightBytes` of it: the file is that
    // large and its value isn't kept yet. False when the path can't be opened as a regular file, as
    // the answer then comes at once.
    bool decodesMoreThan(const std::string &path, std::int64_t lightBytes) const {
        try {
            const OpenFile file(path);
            if (file.size() <= lightBytes) {
                return false;
            }
            const std::lock_guard lock(mutex_);
            const auto found = entries_.find(file.identity());
            return found == entries_.end() ||
                   found->second.value.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        } catch (const PathProblem &) {
            return false;
        }
    }

    // How many decodes ran; for tests and benchmarks.
    std::size_t decodeCount() const {
        const std::lock_guard lock(mutex_);
        return decodes_;
    }

private:
    using Key = OpenFile::Identity;
    using Pending = std::shared_future<std::shared_ptr<const Value>>;
    struct Entry {
        Pending value;
        std::size_t bytes;
    };

    void forget(const Key &key) {
        const std::lock_guard lock(mutex_);
        drop(key);
    }

    // Under the lock.
    void drop(const Key &key) {
        if (const auto found = entries_.find(key); found != entries_.end()) {
            bytes_ -= found->second.bytes;
            entries_.erase(found);
        }
        recent_.remove(key);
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
        while (bytes_ > maxBytes_) {
            // The least recently asked value that is done, other than this one.
            const auto oldest = std::find_if(recent_.rbegin(), recent_.rend(), [&](const Key &other) {
                return other != key && entries_.at(other).bytes > 0;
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
