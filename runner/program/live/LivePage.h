#pragma once

#include "runner/chart/ChartData.h"
#include "runner/chart/page/HtmlChart.h"
#include "runner/system/PageServer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Where --serve listens: "[ADDRESS:]PORT", the address 127.0.0.1 unless
// given ("0.0.0.0:8080", "[::1]:8080", "localhost:8080"); port 0 takes a
// free one. Throws a usage Error for anything else.
struct ServeAddress {
    std::string address = "127.0.0.1";
    int port = 0;
};
ServeAddress ParseServeAddress(const std::string& text);

// A live run's page over HTTP (--serve): the page as the bars stand,
// redrawn when the charts are, and each new or revised bar sent to every
// open page as it is computed.
class LivePage {
public:
    // Listens at once; says where (`note`).
    LivePage(const ServeAddress& where, std::function<void(const std::string&)> note);
    // The page as `input` now stands, after `updates` updates.
    void Draw(const ChartInput& input, std::uint64_t updates);
    // Update `updates`: the last bar of `input`, new or revised.
    void Bar(const ChartInput& input, std::uint64_t updates);
    // The feed has ended: the pages are told, and the server stops; says
    // how many pages it served and dropped (`note`) and, where none was
    // opened before an input that was not followed ended, how to keep the
    // page up.
    void End(bool followed);

private:
    std::function<void(const std::string&)> m_note;
    PageServer m_server;
    LivePageBars m_bars;
    bool m_ended = false;
};
