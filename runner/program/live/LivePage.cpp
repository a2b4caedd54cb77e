/*
 * Turns the --serve text into an address and a port, and keeps a browser page in step with a live
 * run through a PageServer. The server starts with a placeholder page; Draw then replaces the
 * whole page, while Bar publishes just the last bar as an event. Both carry the caller's update
 * count. End stops the server and reports its counts.
 */
#include "runner/program/live/LivePage.h"

#include "runner/text/Error.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>

namespace {

// "1 page served", "2 pages served".
std::string Counted(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace

ServeAddress ParseServeAddress(const std::string& text)
{
    ServeAddress where;
    std::string port = text;
    // The last colon splits off the port, so [::1]:8080 gives [::1] and 8080; without a colon the
    // whole text is the port.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        where.address = text.substr(0, colon);
        port = text.substr(colon + 1);
        // An unbracketed ::1:8080 leaves ::1, whose own colon gets it refused.
        if (where.address.size() >= 2 && where.address.front() == '[' && where.address.back() == ']')
            where.address = where.address.substr(1, where.address.size() - 2);
        else if (where.address.find(':') != std::string::npos)
            throw UsageError("--serve " + text + ": write an IPv6 address in brackets, as [::1]:8080");
        // Reached by :8080, and by []:8080 once its brackets are off.
        if (where.address.empty())
            throw UsageError("--serve " + text + ": no address before the port; give one, or the port alone");
    }
    int n = -1;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), n);
    // Parsing stops at the first non-digit, so 80x ends early and is refused; 70000 parses but
    // fails the range check.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || n < 0 || n > 65535)
        throw UsageError("--serve " + text + ": the port must be a number from 0 to 65535 (0: any free port), as --serve 8080 or --serve 127.0.0.1:8080");
    where.port = n;
    return where;
}

LivePage::LivePage(const ServeAddress& where, std::function<void(const std::string&)> note)
    : m_note(std::move(note)), m_server(where.address, where.port)
{
    // Until the first bar: a page that looks again each second.
    m_server.SetPage("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
                     "content=\"1\"><title>plugin-host</title></head><body><p>Waiting for the feed's first bar.</p>"
                     "</body></html>\n");
    // The server is asked for the URL because the port in `where` may be 0.
    m_note("serving the live page at " + m_server.Url());
}

void LivePage::Draw(const ChartInput& input, std::uint64_t updates)
{
    std::ostringstream page;
    WriteLiveHtmlChart(page, input, updates);
    m_server.SetPage(std::move(page).str());
}

void LivePage::Bar(const ChartInput& input, std::uint64_t updates)
{
    // With no bars, size() - 1 would wrap around to a huge index.
    if (!input.bars.empty())
        m_server.Publish(updates, "bar", m_bars.Bar(input, input.bars.size() - 1));
}

void LivePage::End(bool followed)
{
    // A repeated call must neither end the server again nor repeat the note.
    if (m_ended)
        return;
    m_ended = true;
    // Time for the pages to take what they have not yet, and the end.
    m_server.End(std::chrono::seconds(1));
    const PageServer::Figures f = m_server.Counts();
    m_note("the live page: " + Counted(f.pages, "page served", "pages served") + ", " +
           Counted(f.streams, "event stream", "event streams") + ", " + std::to_string(f.dropped) +
           " dropped for falling behind" +
           (f.refused > 0 ? ", " + std::to_string(f.refused) + " refused (too many at once)" : "") +
           (f.pages == 0 && !followed ? "; no page was opened while the feed ran (to keep serving a file as it "
                                        "grows: --follow)"
                                      : ""));
}
