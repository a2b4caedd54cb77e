/*
 * Builds the warnings for chart files whose extension names another format than the one written.
 * ChartNameWarnings lower-cases each path's extension, chooses the advice by it and puts a better
 * name, or a ready conversion command, into the text. It looks at both paths together, because the
 * advice for a chart named as a page, or a page named as SVG, depends on whether the other output
 * was asked for too.
 */
#include "runner/program/options/ChartNames.h"

#include "runner/text/ShellWord.h"
#include "runner/text/Text.h"

#include <initializer_list>
#include <string_view>

namespace {

// The name's extension in lower case, without its dot; empty without one.
std::string Extension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: out.d/chart has no extension, and neither
    // has a name that ends in its dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return {};
    return Lower(path.substr(dot + 1));
}

std::string WithExtension(const std::string& path, std::string_view extension)
{
    // The path must have an extension: without a dot, npos + 1 wraps to 0 and only the new
    // extension is left. With one, out/chart.png becomes out/chart.svg.
    return path.substr(0, path.rfind('.') + 1) + std::string(extension);
}

bool OneOf(const std::string& extension, std::initializer_list<std::string_view> list)
{
    for (std::string_view e : list)
        if (extension == e)
            return true;
    return false;
}

} // namespace

std::vector<std::string> ChartNameWarnings(const std::string& svgPath, const std::string& htmlPath)
{
    std::vector<std::string> warnings;
    const std::string svgAs = Extension(svgPath);
    // Worked out before the extension is looked at, but used only in branches where one was found.
    const std::string svg = WithExtension(svgPath, "svg");
    const std::string svgSaid = "--svg '" + svgPath + "': the chart is written as SVG, whatever the name says; ";
    if (svgAs == "png")
        warnings.push_back(svgSaid + "for a PNG, write it as " + ShellWord(svg) + " and convert that: rsvg-convert " +
                           ShellWord(svg) + " -o " + ShellWord(svgPath));
    else if (svgAs == "pdf")
        warnings.push_back(svgSaid + "for a PDF, write it as " + ShellWord(svg) + " and convert that: rsvg-convert -f pdf " +
                           ShellWord(svg) + " -o " + ShellWord(svgPath));
    else if (OneOf(svgAs, {"jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff"}))
        warnings.push_back(svgSaid + "name it " + ShellWord(svg));
    else if (OneOf(svgAs, {"html", "htm"}))
        warnings.push_back(
            svgSaid + (htmlPath.empty() ? "the interactive page is --html " + ShellWord(svgPath) : "name it " + ShellWord(svg)));
    const std::string htmlAs = Extension(htmlPath);
    if (OneOf(htmlAs, {"svg", "png", "pdf", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff"}))
        warnings.push_back(
            "--html '" + htmlPath + "': the page is written as HTML, whatever the name says; name it " +
            ShellWord(WithExtension(htmlPath, "html")) +
            (htmlAs == "svg" && svgPath.empty() ? " (the SVG chart is --svg " + ShellWord(htmlPath) + ")" : ""));
    return warnings;
}
