#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A page that follows a feed, over HTTP: `GET /` gives the page as it was
// last set, `GET /events` its event stream (Server-Sent Events), and nothing
// else is served (no file, nothing named by the request). Events are
// numbered; a stream asked for the events after N (`events?after=N`, or the
// Last-Event-ID a browser sends when it reconnects) gets those still kept
// (the latest kKept), or a `reload` event when they are gone.
//
// The feed never waits for a client: Publish only appends to the kept
// events, and each stream's own thread sends them from there. A stream that
// falls so far behind that its next event is no longer kept, or whose
// client takes nothing for kWriteTimeout, is dropped and counted. Each
// connection's unsent bytes are bounded by a small socket buffer. At most
// kStreams streams at once; more are refused (503) and counted.
class PageServer {
public:
    static constexpr std::size_t kKept = 100000;
    static constexpr std::size_t kStreams = 16;
    static constexpr std::chrono::seconds kWriteTimeout{2};

    struct Figures {
        std::size_t pages = 0;   // pages served
        std::size_t streams = 0; // event streams opened
        std::size_t dropped = 0; // streams dropped for falling behind or not reading
        std::size_t refused = 0; // streams refused, kStreams being open
    };

    // Listens on `address` (an IPv4 or IPv6 address, or a host name) at
    // `port` (0: a free one). Throws a Failure naming the address when it
    // cannot. The server's threads take no signals.
    PageServer(const std::string& address, int port);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int Port() const;
    // The address as a browser takes it: http://127.0.0.1:8080/
    std::string Url() const;

    // The page from now on (it names the last event it holds).
    void SetPage(std::string page);
    // Event `sequence` (one more than the last) for every stream: its
    // name and one line of data.
    void Publish(std::uint64_t sequence, const std::string& name, const std::string& data);
    // Every stream is sent an `end` event after what it still has to send,
    // and given up to `grace` to take it; then the server stops. Also done,
    // without an event, when the server is destroyed.
    void End(std::chrono::milliseconds grace);

    Figures Counts() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
