// Where --serve listens, as typed: the port alone on 127.0.0.1, an address
// before it (IPv6 in brackets), and each wrong form refused as a usage
// error that says what to write.

#include "runner/program/live/LivePage.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ServeAddress, TakesThePortAloneOrAnAddressBeforeIt)
{
    struct Case {
        const char* given;
        const char* address;
        int port;
    };
    // Port 0 and 65535 are the ends of the range. The brackets around an IPv6 address are dropped
    // from the result, and "localhost" stays a name.
    const Case cases[] = {
        {"8080", "127.0.0.1", 8080},       {"0", "127.0.0.1", 0},         {"65535", "127.0.0.1", 65535},
        {"0.0.0.0:8080", "0.0.0.0", 8080}, {"[::1]:8080", "::1", 8080},   {"localhost:80", "localhost", 80},
        {"192.168.1.20:0", "192.168.1.20", 0},
    };
    for (const Case& c : cases) {
        const ServeAddress where = ParseServeAddress(c.given);
        EXPECT_EQ(where.address, c.address) << c.given;
        EXPECT_EQ(where.port, c.port) << c.given;
    }
}

TEST(ServeAddress, RefusesWhatIsNoAddressAndPort)
{
    struct Case {
        const char* given;
        // A part of the message, enough to tell the three reasons apart.
        const char* says;
    };
    const Case cases[] = {
        {"", "the port must be a number"},      {"http", "the port must be a number"},
        {"65536", "the port must be a number"}, {"-1", "the port must be a number"},
        {"80x", "the port must be a number"},   {"127.0.0.1:", "the port must be a number"},
        {":8080", "no address before the port"}, {"::1:8080", "IPv6 address in brackets"},
    };
    for (const Case& c : cases) {
        try {
            (void)ParseServeAddress(c.given);
            // Reached when nothing was thrown; it records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "'" << c.given << "' was taken";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Usage) << c.given;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.given << ": " << e.what();
        }
    }
}

} // namespace
