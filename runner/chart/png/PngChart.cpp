/*
 * Renders an SVG document held in memory to PNG bytes. The text is parsed into an rsvg handle,
 * drawn through a cairo context onto an image surface, and encoded into a string that goes to the
 * stream last. A failure in any of those steps throws before the stream is touched.
 */
#include "runner/chart/png/PngChart.h"

#include "runner/text/Error.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>
#include <string>

namespace {

// One deleter for four C types, chosen by overload. unique_ptr skips it for null, so an unset
// GError needs no check.
struct Released {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
    void operator()(GError* e) const { g_error_free(e); }
};

std::string Reason(GError* error)
{
    return error != nullptr && error->message != nullptr ? error->message : "no reason given";
}

// Cairo hands over the PNG in pieces, so each call adds to the string behind `closure`.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::string*>(closure);
    bytes->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void WritePngChart(std::ostream& out, std::string_view svg, int width, int height)
{
    GError* error = nullptr;
    const std::unique_ptr<RsvgHandle, Released> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    // Owned before the check below, so the throw frees the error too, after Reason has copied its
    // message.
    const std::unique_ptr<GError, Released> failed(error);
    if (!handle)
        throw Failure("cannot draw the PNG: librsvg read no picture from the chart (" + Reason(error) + ")");
    const std::unique_ptr<cairo_surface_t, Released> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports a failed creation through the surface's status, not by a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Failure("cannot draw the PNG: no room for a picture of " + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels (" + cairo_status_to_string(cairo_surface_status(surface.get())) +
                      ")");
    const std::unique_ptr<cairo_t, Released> cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    GError* renderError = nullptr;
    const bool drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &renderError) != FALSE;
    const std::unique_ptr<GError, Released> renderFailed(renderError);
    if (!drawn)
        throw Failure("cannot draw the PNG: librsvg could not draw the chart (" + Reason(renderError) + ")");
    // Finishes pending drawing before the pixels are read.
    cairo_surface_flush(surface.get());
    std::string bytes;
    if (const cairo_status_t s = cairo_surface_write_to_png_stream(surface.get(), Append, &bytes);
        s != CAIRO_STATUS_SUCCESS)
        throw Failure(std::string("cannot draw the PNG: ") + cairo_status_to_string(s));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// With librsvg built in there is nothing to refuse: returning is the yes.
void RequirePngRenderer() {}
