#pragma once

#include "request_guard.h"
#include "sound_file.h"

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
// it (device and inode, size and modification time), so the app's several calls for one file decode
// it once however its path is spelled. Calls for a file that is being decoded wait for that decode
// instead of starting another.
template<typename Value>
class FileCache {
public:
    using Decode = std::function<Value(const OpenFile &)>;

    explicit FileCache(std::size_t capacity) : capacity_(capacity) {}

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
                    pending = found->second;
                } else {
                    pending = promise.get_future().share();
                    entries_.emplace(key, pending);
                    decodeHere = true;
                    ++decodes_;
                    while (recent_.size() > capacity_) {
                        entries_.erase(recent_.back());
                        recent_.pop_back();
                    }
                }
            }
            if (decodeHere) {
                try {
                    promise.set_value(std::make_shared<const Value>(decode(file)));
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
                   found->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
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

    void forget(const Key &key) {
        const std::lock_guard lock(mutex_);
        entries_.erase(key);
        recent_.remove(key);
    }

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<Key, Pending> entries_;
    std::list<Key> recent_; // most recent first
    std::size_t decodes_ = 0;
};

} // namespace kavrin::localserver
