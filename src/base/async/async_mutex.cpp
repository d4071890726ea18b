/*
 * Gives coroutines a lock that passes from holder to holder in the order they asked. lock() takes
 * a free lock at once, or queues a waiter and suspends; releasing a Guard wakes the next one. The
 * state is shared but has no thread synchronisation, so the users of a mutex belong on one thread.
 */
#include "base/async/async_mutex.h"

namespace kavrin {

namespace {

struct Waiter {
    // Handed means the lock is the waiter's but its coroutine has not gone on yet; taken, that it
    // has. Gone marks a frame destroyed before that.
    enum class Stage { waiting, handed, taken, gone };
    OneShot<void> turn;
    Stage stage = Stage::waiting;
};

} // namespace

struct AsyncMutex::State {
    bool locked = false;
    std::deque<std::shared_ptr<Waiter>> waiters;

    // Skips waiters that are gone: if A holds the lock, B and C wait and B's frame is destroyed,
    // A's release goes to C. `locked` stays true during the hand-over, so a newcomer can't get in
    // between.
    void handOn() {
        while (!waiters.empty()) {
            const std::shared_ptr<Waiter> next = waiters.front();
            waiters.pop_front();
            if (next->stage == Waiter::Stage::waiting) {
                // Set before the wake-up: if that resumes the waiter at once, a later write would
                // overwrite `taken`.
                next->stage = Waiter::Stage::handed;
                next->turn.setValue();
                return;
            }
        }
        locked = false;
    }
};

namespace {

// Lives in the waiting frame: should that frame go before it holds the lock, its place in line is
// given up, or, when the lock was already handed to it, handed on at once.
template<typename State>
class Claim {
public:
    Claim(std::shared_ptr<State> state, std::shared_ptr<Waiter> waiter)
        : state_(std::move(state)), waiter_(std::move(waiter)) {}
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;
    ~Claim() {
        if (waiter_->stage == Waiter::Stage::waiting) {
            waiter_->stage = Waiter::Stage::gone;
        } else if (waiter_->stage == Waiter::Stage::handed) {
            waiter_->stage = Waiter::Stage::gone;
            state_->handOn();
        }
    }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Waiter> waiter_;
};

} // namespace

AsyncMutex::Guard::Guard(Guard &&other) noexcept : state_(std::move(other.state_)) {}

AsyncMutex::Guard &AsyncMutex::Guard::operator=(Guard &&other) noexcept {
    if (this != &other) {
        unlock();
        state_ = std::move(other.state_);
    }
    return *this;
}

AsyncMutex::Guard::~Guard() { unlock(); }

void AsyncMutex::Guard::unlock() {
    // Emptied first, so a second unlock, or the destructor after it, does nothing.
    if (const auto state = std::exchange(state_, nullptr)) {
        state->handOn();
    }
}

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}

bool AsyncMutex::isLocked() const { return state_->locked; }

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock() {
    // The local copy keeps the state alive should the mutex be destroyed during the wait.
    const std::shared_ptr<State> state = state_;
    if (!state->locked) {
        state->locked = true;
        co_return Guard(state);
    }
    const auto waiter = std::make_shared<Waiter>();
    state->waiters.push_back(waiter);
    const Claim<State> claim(state, waiter);
    co_await waiter->turn.wait();
    // From here the Guard releases the lock; without this mark the claim would hand it on as well.
    waiter->stage = Waiter::Stage::taken;
    co_return Guard(state);
}

} // namespace kavrin
