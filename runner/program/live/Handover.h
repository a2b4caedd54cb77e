#pragma once

#include "runner/input/rows/layout/Layout.h"
#include "host/ZelBaseData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A live run's two threads, the reader's and the run's, and what passes
// between them.

// What the reader hands to the run, in the input's order.
struct Event {
    enum class Kind : std::uint8_t {
        Bar,      // a row with prices: a new bar, or (revised) the forming bar again
        NoPrices, // a row without prices
        After,    // a line after the rows that is not a row, written as it stands
        Warning,  // the block's message `index`
        Note,     // the block's message `index`
        Layout,   // the block's layout `index`: the input's layout as known now
        AtHand,   // the reader goes on reading without waiting
        Wait,     // the reader may wait for input: every line out first, then the answer
        RowsEnd,  // no more rows come
        Failed,   // the reader's error, the block's `failure`
        End,      // nothing more comes
    };
    Kind kind = Kind::End;
    bool revised = false;
    std::size_t index = 0; // the row's text in the block's, or the message or layout
    std::size_t length = 0;
    std::size_t line = 0;
    CBarRecord bar;
};

// What the reader read ahead, handed over at once: a piece of input's rows,
// their texts one after another.
struct Block {
    std::string text;
    std::vector<Event> events;
    std::vector<std::string> messages;
    std::vector<PriceLayout> layouts;
    std::exception_ptr failure;

    std::string_view Text(const Event& e) const { return std::string_view(text).substr(e.index, e.length); }
    void Clear()
    {
        text.clear();
        events.clear();
        messages.clear();
        layouts.clear();
        failure = nullptr;
    }
};

// The run has ended while the reader was at work: the reader stops.
struct Cancelled {};

// From the reader's thread to the run's: blocks, a few at most in flight, so
// that the reader is never far ahead (and its errors come no later than a
// few blocks after the row they belong to); and, each time the reader may
// wait for input, the run's answer once every line before is out. Blocks
// go back to the reader to be filled again, so rows cost no allocation.
class Handover {
public:
    static constexpr std::size_t kInFlight = 4;

    // The reader's side. The block being filled.
    Block& Filling() { return *m_filling; }
    // Hands the block being filled over, waiting while kInFlight are.
    // Throws Cancelled.
    void Push()
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_cancelled || m_full.size() < kInFlight; });
        if (m_cancelled)
            throw Cancelled{};
        if (m_filling->events.empty())
            return;
        m_full.push_back(std::move(m_filling));
        if (m_free.empty()) {
            m_filling = std::make_unique<Block>();
        } else {
            m_filling = std::move(m_free.back());
            m_free.pop_back();
        }
        m_ready.notify_one();
    }
    // After a Wait: the run's answer. Throws Cancelled.
    std::chrono::milliseconds Answer()
    {
        std::unique_lock lock(m_mutex);
        m_answered.wait(lock, [&] { return m_cancelled || m_answer.has_value(); });
        if (m_cancelled)
            throw Cancelled{};
        const std::chrono::milliseconds answer = *m_answer;
        m_answer.reset();
        return answer;
    }
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // The reader is gone (`failure`: what stopped it outside the blocks).
    void ReaderGone(std::exception_ptr failure)
    {
        const std::lock_guard lock(m_mutex);
        m_gone = true;
        m_failure = std::move(failure);
        m_ready.notify_one();
    }

    // The run's side. The next block; null when the reader is gone without
    // another.
    std::unique_ptr<Block> Take()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_gone || !m_full.empty(); });
        if (m_full.empty())
            return nullptr;
        std::unique_ptr<Block> block = std::move(m_full.front());
        m_full.erase(m_full.begin());
        m_space.notify_one();
        return block;
    }
    void Give(std::unique_ptr<Block> block)
    {
        block->Clear();
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(block));
    }
    void Reply(std::chrono::milliseconds answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answer = answer;
        m_answered.notify_one();
    }
    void Cancel()
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_space.notify_all();
        m_answered.notify_all();
    }
    std::exception_ptr ReaderFailure() const
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;    // a block is there, or the reader gone
    std::condition_variable m_space;    // room for a block, or cancelled
    std::condition_variable m_answered; // an answer, or cancelled
    std::vector<std::unique_ptr<Block>> m_full;
    std::vector<std::unique_ptr<Block>> m_free;
    std::unique_ptr<Block> m_filling = std::make_unique<Block>();
    std::optional<std::chrono::milliseconds> m_answer;
    // Set under the mutex (for the waits), read without it by the reader's
    // checks between reads.
    std::atomic<bool> m_cancelled{false};
    bool m_gone = false;
    std::exception_ptr m_failure;
};
