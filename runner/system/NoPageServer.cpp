/*
 * Fills in for the page server in a build without HTTP: construction ends in a Failure, so the
 * remaining members exist only to satisfy callers at link time.
 */
#include "runner/system/PageServer.h"

#include "runner/text/Error.h"

// Built without an HTTP library: --serve says so.
struct PageServer::State {};

PageServer::PageServer(const std::string&, int)
{
    throw Failure("this plugin-host was built without an HTTP server; install libcpp-httplib-dev (script/bootstrap) "
                  "and build it again");
}

// Defaulted here, where State is complete, as unique_ptr needs.
PageServer::~PageServer() = default;
int PageServer::Port() const { return 0; }
std::string PageServer::Url() const { return {}; }
void PageServer::SetPage(std::string) {}
void PageServer::Publish(std::uint64_t, const std::string&, const std::string&) {}
void PageServer::End(std::chrono::milliseconds) {}
PageServer::Figures PageServer::Counts() const { return {}; }
