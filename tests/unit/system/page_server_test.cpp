// The live page's server on a real socket: a client that stops reading
// holds up no one. Publish and SetPage only append to what the streams
// send from, so they return while that client's stream waits in its write;
// the client, once it reads again, gets every event and the end.

#include "runner/system/PageServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#if SAR_HAVE_PAGE_SERVER && !defined(_WIN32)
#  include <arpa/inet.h>
#  include <netinet/in.h>
#  include <sys/socket.h>
#  include <unistd.h>

namespace {

TEST(PageServerTest, AClientThatStopsReadingHoldsUpNoPublish)
{
    PageServer server("127.0.0.1", 0);
    // A stream asked for from the first event, by a client with a small
    // receive buffer that reads nothing for now.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    const int small = 4096;
    ASSERT_EQ(::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const std::string request = "GET /events?after=0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                "\r\nAccept: text/event-stream\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

    // Far more than both sockets' buffers hold (the server's is 64 KiB):
    // once the stream has begun to send, its write waits for the client.
    const std::string data = "{\"bar\":\"" + std::string(1000, 'x') + "\"}";
    std::uint64_t sequence = 0;
    while (sequence < 1000)
        server.Publish(++sequence, "bar", data);
    // Until the first event has come (looked at, not taken): the stream is
    // in its write of them all.
    for (std::string seen; seen.find("id: 1\n") == std::string::npos;) {
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_PEEK);
        ASSERT_GT(n, 0) << "the stream ended before its first event";
        seen.assign(buffer, static_cast<std::size_t>(n));
        std::this_thread::yield();
    }
    // While it waits: were either to wait for the client, the stream would
    // be dropped when its write timed out, without these events.
    for (int i = 0; i < 100; ++i)
        server.Publish(++sequence, "bar", data);
    server.SetPage("<!DOCTYPE html>\n");
    server.Publish(++sequence, "bar", "{\"last\":true}");
    EXPECT_EQ(server.Counts().dropped, 0u);

    // The client reads again, to the end of the stream.
    std::string got;
    std::thread reader([&] {
        char buffer[1 << 16];
        for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
    });
    server.End(std::chrono::minutes(3));
    reader.join();
    ::close(client);
    EXPECT_NE(got.find("id: " + std::to_string(sequence) + "\nevent: bar\ndata: {\"last\":true}\n\n"), std::string::npos)
        << got.size() << " bytes, ending " << got.substr(got.size() > 300 ? got.size() - 300 : 0);
    EXPECT_NE(got.find("event: end\n"), std::string::npos);
    const PageServer::Figures f = server.Counts();
    EXPECT_EQ(f.streams, 1u);
    EXPECT_EQ(f.dropped, 0u);
}

} // namespace
#endif
