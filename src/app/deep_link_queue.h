#pragma once

#include <QCoroTask>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace kavrin {

class ErrorPresenter;

// Runs the links the app is handed one at a time, so at most one link's pop-up is open: links
// that come meanwhile wait their turn, up to `maxWaiting`, and any more are dropped with a log
// line. A link that comes while the app is busy is dropped as it comes, never kept for later. A text that is no link is refused in one log line; a failing link is shown like any
// failure of work the user started.
class DeepLinkQueue {
public:
    static constexpr std::size_t maxWaiting = 8;
    using Handle = std::function<QCoro::Task<>(QString link)>;
    using IsBusy = std::function<bool()>;

    DeepLinkQueue(Handle handle, IsBusy isBusy, std::weak_ptr<ErrorPresenter> presenter);
    // Waiting links are dropped; the one running ends on its own, and no other follows it.
    ~DeepLinkQueue();
    DeepLinkQueue(const DeepLinkQueue &) = delete;
    DeepLinkQueue &operator=(const DeepLinkQueue &) = delete;

    void push(const QString &link);

private:
    struct State;
    static QCoro::Task<> drain(std::shared_ptr<State> state);

    IsBusy isBusy_;
    std::shared_ptr<State> state_;
};

} // namespace kavrin
