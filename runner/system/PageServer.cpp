#include "runner/system/PageServer.h"

#include "runner/text/Error.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#if !defined(_WIN32)
#  include <csignal>
#  include <pthread.h>
#  include <sys/socket.h>
#endif

namespace {

// What a connection may hold unsent in the system: a client that stops
// reading fills it soon, and its write then times out.
constexpr int kSendBuffer = 64 * 1024;
// A stream with nothing to send says so this often: a client gone shows.
constexpr std::chrono::seconds kHeartbeat{2};
// The most events one write sends: a stream far behind catches up in steps.
constexpr std::size_t kPerWrite = 50000;
// A stream writes at most this often, the events since gathered: a fast
// feed wakes its threads a hundred times a second, not once an event.
constexpr std::chrono::milliseconds kGather{10};

std::optional<std::uint64_t> Number(std::string_view text)
{
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return n;
}

bool IsLoopback(const std::string& address)
{
    return address == "127.0.0.1" || address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

} // namespace

struct PageServer::State {
    httplib::Server server;
    std::string address;
    int port = 0;
    std::thread listener;
    std::atomic<bool> listened{false}; // the listener has returned

    mutable std::mutex mutex;
    std::condition_variable changed; // an event, the end, or a stream closed
    std::shared_ptr<const std::string> page = std::make_shared<const std::string>();
    struct Event {
        std::uint64_t sequence;
        std::string frame; // as sent: id, event and data lines
    };
    std::deque<Event> kept;
    std::uint64_t last = 0; // the last event's number
    bool ending = false;
    bool stopped = false;
    std::size_t open = 0;
    Figures figures;

    // The events after `next - 1` a stream is to send, at most kPerWrite;
    // `reload` when they are no longer kept. Under the mutex.
    std::string Pending(std::uint64_t& next, bool& reload) const
    {
        std::string out;
        reload = false;
        if (next > last)
            return out;
        if (kept.empty() || next < kept.front().sequence) {
            reload = true;
            return "event: reload\ndata: {}\n\n";
        }
        auto it = kept.begin() + static_cast<std::ptrdiff_t>(next - kept.front().sequence);
        for (std::size_t n = 0; it != kept.end() && n < kPerWrite; ++it, ++n)
            out += it->frame;
        next = it == kept.end() ? last + 1 : it->sequence;
        return out;
    }

    void Stream(const httplib::Request& request, httplib::Response& response);
};

void PageServer::State::Stream(const httplib::Request& request, httplib::Response& response)
{
    // The events after the one named: by the browser's Last-Event-ID when
    // it reconnects, else by the page; none named, from now on.
    std::optional<std::uint64_t> after = Number(request.get_header_value("Last-Event-ID"));
    if (!after && request.has_param("after"))
        after = Number(request.get_param_value("after"));
    {
        const std::lock_guard lock(mutex);
        if (open >= kStreams || stopped) {
            ++figures.refused;
            response.status = 503;
            response.set_content("too many pages follow this feed\n", "text/plain; charset=utf-8");
            return;
        }
        ++open;
        ++figures.streams;
        if (!after || *after > last)
            after = last;
    }
    response.set_header("Cache-Control", "no-store");
    auto next = std::make_shared<std::uint64_t>(*after + 1);
    auto written = std::make_shared<std::chrono::steady_clock::time_point>();
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, next, written](std::size_t, httplib::DataSink& sink) {
            std::string out;
            bool finish = false;
            std::this_thread::sleep_until(*written + kGather);
            {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, kHeartbeat, [&] { return stopped || ending || last >= *next; });
                if (stopped)
                    return false;
                bool reload = false;
                out = Pending(*next, reload);
                if (reload) {
                    ++figures.dropped; // fell behind what is kept
                    finish = true;
                } else if (ending && *next > last) {
                    out += "event: end\ndata: {}\n\n";
                    finish = true;
                }
            }
            if (out.empty())
                out = ":\n\n";
            const auto begin = std::chrono::steady_clock::now();
            *written = begin;
            if (!sink.write(out.data(), out.size())) {
                // A client that took nothing for the write's whole time
                // is dropped; one that went away, closed.
                if (std::chrono::steady_clock::now() - begin >= kWriteTimeout - std::chrono::milliseconds(100)) {
                    const std::lock_guard lock(mutex);
                    ++figures.dropped;
                }
                return false;
            }
            if (finish)
                sink.done();
            return true;
        },
        [this](bool) {
            const std::lock_guard lock(mutex);
            --open;
            changed.notify_all();
        });
}

PageServer::PageServer(const std::string& address, int port) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.address = address;
    httplib::Server& server = s.server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kStreams + 4); };
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
        // Taken by each connection accepted.
        const int size = kSendBuffer;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
    });
    server.set_keep_alive_max_count(20);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(kWriteTimeout);
    server.set_payload_max_length(4096);
    // On the loopback address, only requests for it: a page elsewhere
    // cannot reach this one through a name of its own that it points here.
    const bool loopback = IsLoopback(address);
    server.set_pre_routing_handler([this, loopback](const httplib::Request& request, httplib::Response& response) {
        if (!loopback)
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string host = request.get_header_value("Host");
        const std::string suffix = ":" + std::to_string(m_state->port);
        for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
            if (host == name + suffix)
                return httplib::Server::HandlerResponse::Unhandled;
        if (host == m_state->address + suffix)
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("this page is served for " + m_state->address + suffix + " only\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        std::shared_ptr<const std::string> page;
        {
            const std::lock_guard lock(m_state->mutex);
            page = m_state->page;
            ++m_state->figures.pages;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(*page, "text/html; charset=utf-8");
    });
    server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
        m_state->Stream(request, response);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(response.status == 404 ? "only / and /events are served here\n" : "\n",
                                 "text/plain; charset=utf-8");
    });

    errno = 0;
    if (port == 0) {
        s.port = server.bind_to_any_port(address);
    } else if (server.bind_to_port(address, port)) {
        s.port = port;
    } else {
        s.port = -1;
    }
    if (s.port < 0) {
        const std::string where = (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
                                  std::to_string(port);
        throw Failure("cannot serve the page at " + where + ": " +
                      (errno != 0 ? SystemReason(errno) : "the address cannot be listened on"));
    }
    // The server's threads (the listener and the pool it starts) take no
    // signals: the run's own threads handle them; and a write to a client
    // gone raises no SIGPIPE there.
#if !defined(_WIN32)
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
#endif
    s.listener = std::thread([this] {
        m_state->server.listen_after_bind();
        m_state->listened = true;
    });
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

PageServer::~PageServer()
{
    End(std::chrono::milliseconds::zero());
}

int PageServer::Port() const
{
    return m_state->port;
}

std::string PageServer::Url() const
{
    const std::string& a = m_state->address;
    const std::string host = a == "0.0.0.0" || a == "::" ? "127.0.0.1" : a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return "http://" + host + ":" + std::to_string(m_state->port) + "/";
}

void PageServer::SetPage(std::string page)
{
    auto shared = std::make_shared<const std::string>(std::move(page));
    const std::lock_guard lock(m_state->mutex);
    m_state->page = std::move(shared);
}

void PageServer::Publish(std::uint64_t sequence, const std::string& name, const std::string& data)
{
    std::string frame = "id: " + std::to_string(sequence) + "\nevent: " + name + "\ndata: " + data + "\n\n";
    const std::lock_guard lock(m_state->mutex);
    m_state->kept.push_back({sequence, std::move(frame)});
    while (m_state->kept.size() > kKept)
        m_state->kept.pop_front();
    m_state->last = sequence;
    m_state->changed.notify_all();
}

void PageServer::End(std::chrono::milliseconds grace)
{
    State& s = *m_state;
    {
        std::unique_lock lock(s.mutex);
        if (s.stopped)
            return;
        s.ending = true;
        s.changed.notify_all();
        s.changed.wait_for(lock, grace, [&] { return s.open == 0; });
        s.stopped = true;
        s.changed.notify_all();
    }
    // stop() acts on a server that runs: the listener may not have started.
    while (s.listener.joinable() && !s.server.is_running() && !s.listened)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.server.stop();
    if (s.listener.joinable())
        s.listener.join();
}

PageServer::Figures PageServer::Counts() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->figures;
}
