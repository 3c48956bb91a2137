#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/Cancelled.h"
#include "core/MainQueue.h"

namespace ql {

template <class T>
class Task;
template <class T>
class Promise;

namespace detail {

template <class R>
struct UnwrapTask {
    static constexpr bool isTask = false;
    using type = R;
};
template <class U>
struct UnwrapTask<Task<U>> {
    static constexpr bool isTask = true;
    using type = U;
};

template <class T, class F>
struct ContinuationResult {
    using type = std::invoke_result_t<F, const T&>;
};
template <class F>
struct ContinuationResult<void, F> {
    using type = std::invoke_result_t<F>;
};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Shared by a task's handles, its worker and its posted continuations.
// The state holds its queue weakly: the queue's pending jobs hold states,
// and a queue dropped with work pending must take that work with it.
template <class T>
struct TaskState {
    explicit TaskState(const MainQueue& q) : queue(q.weak()) {}
    explicit TaskState(MainQueue::Weak q) : queue(std::move(q)) {}

    MainQueue::Weak queue;
    std::stop_source stop;
    std::mutex mutex;
    std::optional<std::variant<Stored<T>, std::exception_ptr>> result;
    bool settled = false;  // the result has reached the main queue
    std::vector<std::function<void()>> continuations;
    bool working = false;  // a worker thread runs the body and has not ended
    std::condition_variable ended;

    // Any thread. The first result wins; later ones are dropped.
    void complete(std::variant<Stored<T>, std::exception_ptr> r, const std::shared_ptr<TaskState>& self) {
        {
            std::lock_guard lock(mutex);
            if (result) return;
            result = std::move(r);
        }
        queue.post([self] { self->settle(); });
    }

    // Main queue: continuations run in the order they were added.
    void settle() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            settled = true;
            run.swap(continuations);
        }
        for (auto& c : run) c();
    }

    // A stored continuation must not hold its own state (the two would keep
    // each other for ever if the task never settled); the posted one holds it
    // until it has run, so a settled task's late continuation still runs.
    void whenSettled(std::function<void()> fn, const std::shared_ptr<TaskState>& self) {
        {
            std::lock_guard lock(mutex);
            if (!settled) {
                continuations.push_back(std::move(fn));
                return;
            }
        }
        queue.post([self, fn = std::move(fn)] { fn(); });
    }
};

}  // namespace detail

// The result of work on another thread (a value or an exception), whose
// continuations run on the main queue. Handles are cheap copies of one
// shared state; dropping every handle does not stop the work.
template <class T>
class Task {
public:
    using value_type = T;
    using State = detail::TaskState<T>;

    // Runs `body` on a new thread. The body gets the task's stop token and
    // should throw Cancelled when it sees a stop request.
    template <class F>
    static Task run(F body, MainQueue queue = MainQueue::shared()) {
        auto state = std::make_shared<State>(queue);
        state->working = true;
        // On the heap, so that the thread can free it whole: moving a body
        // whose captures are const copies them, and such a copy left in the
        // thread's own functor would outlive the "ended" below.
        auto held = std::make_unique<F>(std::move(body));
        std::thread([state, held = std::move(held)]() mutable {
            {
                // The body and what it holds go before the thread says it has ended.
                const std::unique_ptr<F> owned = std::move(held);
                F& work = *owned;
                const std::stop_token token = state->stop.get_token();
                try {
                    if constexpr (std::is_void_v<T>) {
                        work(token);
                        state->complete(std::monostate{}, state);
                    } else {
                        state->complete(work(token), state);
                    }
                } catch (...) {
                    state->complete(std::current_exception(), state);
                }
            }
            std::lock_guard lock(state->mutex);
            state->working = false;
            state->ended.notify_all();
        }).detach();
        return Task(state);
    }

    bool isDone() const {
        std::lock_guard lock(state_->mutex);
        return state_->settled;
    }

    void cancel() const { state_->stop.request_stop(); }

    // Any thread: waits until the worker thread of `run` has finished with
    // the body (or `deadline` passes); true when none runs any more.
    bool waitForWorker(std::chrono::steady_clock::time_point deadline) const {
        std::unique_lock lock(state_->mutex);
        return state_->ended.wait_until(lock, deadline, [&] { return !state_->working; });
    }
    std::stop_token stopToken() const { return state_->stop.get_token(); }

    // The value, or the task's exception rethrown. Only once done.
    std::add_lvalue_reference_t<std::add_const_t<detail::Stored<T>>> getRef() const {
        std::lock_guard lock(state_->mutex);
        if (!state_->result) throw std::logic_error("task is not done");
        if (auto* e = std::get_if<std::exception_ptr>(&*state_->result)) std::rethrow_exception(*e);
        return std::get<0>(*state_->result);
    }

    T get() const {
        if constexpr (std::is_void_v<T>)
            getRef();
        else
            return getRef();
    }

    std::exception_ptr error() const {
        std::lock_guard lock(state_->mutex);
        if (!state_->result) return nullptr;
        if (auto* e = std::get_if<std::exception_ptr>(&*state_->result)) return *e;
        return nullptr;
    }

    // Runs `fn` on the main queue once done, whatever the outcome.
    void onDone(std::function<void(const Task&)> fn) const {
        std::weak_ptr<State> weak = state_;
        state_->whenSettled(
            [weak, fn = std::move(fn)] {
                if (auto state = weak.lock()) fn(Task(state));
            },
            state_);
    }

    // `fn` takes the value (nothing for Task<void>) on the main queue; a
    // failure skips it and passes on. When `fn` returns a task, the result
    // waits for that task too. Cancelling the result cancels this task.
    template <class F>
    auto then(F fn) const {
        using Ret = typename detail::ContinuationResult<T, F>::type;
        using U = typename detail::UnwrapTask<Ret>::type;
        auto next = std::make_shared<detail::TaskState<U>>(state_->queue);
        next->stop = state_->stop;
        std::weak_ptr<State> weak = state_;
        state_->whenSettled([weak, next, fn = std::move(fn)]() mutable {
            const auto state = weak.lock();
            if (!state) return;
            const Task self(state);
            if (auto e = self.error()) {
                next->complete(e, next);
                return;
            }
            try {
                if constexpr (detail::UnwrapTask<Ret>::isTask) {
                    Ret inner = [&] {
                        if constexpr (std::is_void_v<T>)
                            return fn();
                        else
                            return fn(self.getRef());
                    }();
                    // Held by the inner task's continuation: it must not hold the inner task.
                    std::weak_ptr<typename Ret::State> innerState = inner.state_;
                    auto link = std::make_shared<std::stop_callback<std::function<void()>>>(
                        next->stop.get_token(), std::function<void()>([innerState] {
                            if (auto s = innerState.lock()) s->stop.request_stop();
                        }));
                    inner.onDone([next, link](const Ret& done) {
                        if (auto e = done.error())
                            next->complete(e, next);
                        else if constexpr (std::is_void_v<U>)
                            next->complete(std::monostate{}, next);
                        else
                            next->complete(done.getRef(), next);
                    });
                } else if constexpr (std::is_void_v<U>) {
                    if constexpr (std::is_void_v<T>)
                        fn();
                    else
                        fn(self.getRef());
                    next->complete(std::monostate{}, next);
                } else {
                    if constexpr (std::is_void_v<T>)
                        next->complete(fn(), next);
                    else
                        next->complete(fn(self.getRef()), next);
                }
            } catch (...) {
                next->complete(std::current_exception(), next);
            }
        }, state_);
        return Task<U>(next);
    }

    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    template <class>
    friend class Task;
    std::shared_ptr<State> state_;
};

// Completes a task by hand, from any thread; the first completion wins.
template <class T>
class Promise {
public:
    explicit Promise(MainQueue queue = MainQueue::shared())
        : state_(std::make_shared<detail::TaskState<T>>(std::move(queue))) {}

    Task<T> task() const { return Task<T>(state_); }

    template <class V = T>
        requires(!std::is_void_v<V>)
    void resolve(V value) const {
        state_->complete(std::move(value), state_);
    }
    void resolve() const
        requires std::is_void_v<T>
    {
        state_->complete(std::monostate{}, state_);
    }
    void reject(std::exception_ptr e) const { state_->complete(std::move(e), state_); }

    std::stop_token stopToken() const { return state_->stop.get_token(); }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// Pumps the main queue on the calling thread until the task is done, then
// returns its value or rethrows its exception.
template <class T>
T wait(const Task<T>& task, const MainQueue& queue = MainQueue::shared()) {
    while (!task.isDone()) queue.runOne();
    return task.get();
}

}  // namespace ql
