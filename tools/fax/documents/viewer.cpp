#include "fax/documents/viewer.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/base/key_watch.hpp"
#include "fax/base/messages.hpp"
#include "fax/base/scratch_dir.hpp"
#include "fax/documents/documents.hpp"
#include "fax/documents/file_kind.hpp"
#include "fax/documents/image_pages.hpp"
#include "fax/documents/page_view.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;

bool graphicalDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::vector<std::string> pagerCommand() {
    const char* pager = std::getenv("PAGER");
    if (pager != nullptr) {
        std::vector<std::string> words = splitWords(pager);
        if (!words.empty() && findProgram(words[0])) return words;
    }
    if (findProgram("less")) return {"less", "-R"};
    if (findProgram("more")) return {"more"};
    return {};
}

// A name as less shows it in its prompt: its prompt characters escaped.
std::string lessPrompt(const std::string& name) {
    std::string out;
    for (char c : printable(name)) {
        if (std::string_view("%?:.\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out + " (q returns)";
}

// Drawn pages are colour escapes and block characters: less -R shows them
// whatever PAGER says.
bool showInPager(const std::string& path, bool drawn = false, const std::string& title = {}) {
    std::vector<std::string> argv =
        drawn && findProgram("less") ? std::vector<std::string>{"less", "-R"} : pagerCommand();
    // The drawn pages live in a scratch file: less is told the fax's own name.
    if (drawn && !title.empty() && !argv.empty() && argv[0] == "less") argv.push_back("-Ps" + lessPrompt(title));
    const std::vector<std::string> environment =
        drawn ? std::vector<std::string>{"LESSCHARSET=utf-8"} : std::vector<std::string>{};
    if (argv.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return true;
    }
    argv.push_back(path);
    const ProcessResult r = runOnTerminal(argv, environment);
    if (!r.started) say("Cannot start the pager: " + printable(r.startError));
    return r.started;
}

bool openOnDesktop(const std::string& path) {
    if (!findProgram("xdg-open")) return false;
    const ProcessResult r = runCaptured({"xdg-open", path});
    if (!r.succeeded()) return false;
    say("Opened " + printable(path) + " in the desktop's viewer.");
    return true;
}

struct PageSize {
    long width = 0;
    long height = 0;
    double xres = 0;
    double yres = 0;
};

// tiffinfo's "Image Width: W Image Length: H" and "Resolution: X, Y".
PageSize tiffPageSize(const std::string& page) {
    PageSize size;
    const ProcessResult r = runCaptured({"tiffinfo", page});
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        if (auto at = line.find("Image Width:"); at != std::string::npos) {
            size.width = std::strtol(line.c_str() + at + 12, nullptr, 10);
            if (auto len = line.find("Image Length:"); len != std::string::npos) {
                size.height = std::strtol(line.c_str() + len + 13, nullptr, 10);
            }
        }
        if (auto at = line.find("Resolution:"); at != std::string::npos) {
            char* end = nullptr;
            size.xres = std::strtod(line.c_str() + at + 11, &end);
            if (end != nullptr && *end == ',') size.yres = std::strtod(end + 1, nullptr);
        }
    }
    return size;
}

// Each page drawn by chafa into one text file, shown in the pager.
bool renderPages(const std::vector<std::string>& pages, const ScratchDir& scratch, bool tiff,
                 const std::string& title) {
    if (!findProgram("chafa")) {
        say("Cannot draw the fax in the terminal: chafa is not installed (apt-get install chafa).");
        return false;
    }
    const std::string text = scratch.path() + "/view.txt";
    std::ofstream out(text, std::ios::binary);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        int rows = 0;
        if (tiff && findProgram("tiffinfo")) {
            const PageSize size = tiffPageSize(pages[i]);
            rows = renderedRows(size.width, size.height, size.xres, size.yres, kColumns);
        }
        std::vector<std::string> argv = {"chafa", "--format=symbols", "--polite=on", "--animate=off"};
        if (rows > 0) {
            // Fax pixels are often twice as tall as wide: chafa cannot know.
            argv.push_back("--stretch");
            argv.push_back("--size=" + std::to_string(kColumns) + "x" + std::to_string(rows));
        } else {
            argv.push_back("--size=" + std::to_string(kColumns) + "x");
        }
        argv.push_back(pages[i]);
        const std::string pageText = scratch.path() + "/page-" + std::to_string(i + 1) + ".txt";
        const ProcessResult r = runToFile(argv, pageText);
        if (!r.succeeded()) {
            say("chafa could not draw page " + std::to_string(i + 1) + ": " + printable(r.startError + r.output));
            return false;
        }
        out << "Page " << (i + 1) << " of " << pages.size() << "\n";
        std::ifstream in(pageText, std::ios::binary);
        out << in.rdbuf() << "\033[0m\n";
    }
    out.close();
    return showInPager(text, true, title);
}

std::vector<std::string> sortedFiles(const std::string& dir, std::string_view prefix) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool viewTiff(const std::string& path) {
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return false;
    }
    std::vector<std::string> pages;
    if (findProgram("tiffsplit")) {
        runCaptured({"tiffsplit", path, scratch.path() + "/page-"});
        pages = sortedFiles(scratch.path(), "page-");
    }
    if (pages.empty()) pages.push_back(path);
    return renderPages(pages, scratch, true, fs::path(path).filename().string());
}

bool viewRendered(const std::string& path, FileKind kind) {
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return false;
    }
    const std::string title = fs::path(path).filename().string();
    if (kind == FileKind::Image) return renderPages({path}, scratch, false, title);
    if (kind == FileKind::Pdf && findProgram("pdftoppm")) {
        runCaptured({"pdftoppm", "-r", "60", "-png", path, scratch.path() + "/page"});
    } else if (findProgram("gs")) {
        runCaptured({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r60",
                     "-sOutputFile=" + scratch.path() + "/page-%03d.png", path});
    } else {
        say("Cannot draw " + printable(path) + " in the terminal: install poppler-utils or ghostscript.");
        return false;
    }
    const std::vector<std::string> pages = sortedFiles(scratch.path(), "page");
    if (pages.empty()) {
        say("Could not convert " + printable(path) + " into pages to draw.");
        return false;
    }
    return renderPages(pages, scratch, false, title);
}

// One page of the fax: a file and the page within it.
struct PageRef {
    std::string file;
    int index = 0;
};

void writeTerminal(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

Screen terminalScreen() {
    Screen screen;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row - 1;  // the status line
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
            screen.cellAspect = (static_cast<double>(size.ws_ypixel) / size.ws_row) /
                                (static_cast<double>(size.ws_xpixel) / size.ws_col);
        }
    }
    return screen;
}

// Asked once: the answers arrive on the keyboard within a moment, and a
// terminal that answers nothing draws in characters.
Graphics terminalGraphics(KeyWatch& keys) {
    writeTerminal(graphicsQuery());
    std::string replies;
    for (int tries = 0; tries < 10 && !graphicsAnswered(replies) && !interrupted(); ++tries) {
        if (keys.wait(100) == KeyWatch::Event::Key) replies += keys.lastKeys();
    }
    return graphicsFromReplies(replies);
}

enum class Shown { Yes, Failed, NotHere };

// The zoomed reader: a part of the page at the terminal's full width.
Shown readInTerminal(const std::vector<PageRef>& pages, const ScratchDir& scratch) {
    if (pages.empty() || ::isatty(STDOUT_FILENO) != 1 || !findProgram("chafa")) return Shown::NotHere;
    KeyWatch keys;
    if (!keys.available()) return Shown::NotHere;
    const Graphics graphics = terminalGraphics(keys);
    const std::string picture = scratch.path() + "/view.pgm";
    // The alternate screen, as a pager has: the run's own lines come back.
    writeTerminal("\033[?1049h\033[?25l");
    ViewState view;
    int loaded = -1;
    GrayImage page;
    std::vector<PageShape> shapes(pages.size());
    Shown result = Shown::Yes;
    const auto shapeOf = [&](int index) -> PageShape {
        if (index < 0 || index >= static_cast<int>(pages.size())) return {};
        PageShape& shape = shapes[static_cast<std::size_t>(index)];
        if (shape.width == 0) {
            GrayImage other;
            std::string error;
            if (readTiffPage(pages[static_cast<std::size_t>(index)].file, pages[static_cast<std::size_t>(index)].index,
                             other, error)) {
                shape = {other.width, other.height, other.xres, other.yres};
            }
        }
        return shape;
    };
    std::string problem;
    while (!interrupted()) {
        const Screen screen = terminalScreen();
        if (loaded != view.page) {
            std::string error;
            const PageRef& ref = pages[static_cast<std::size_t>(view.page)];
            if (!readTiffPage(ref.file, ref.index, page, error)) {
                problem = "Cannot read page " + std::to_string(view.page + 1) + ": " + printable(error) + ".";
                result = Shown::Failed;
                break;
            }
            shapes[static_cast<std::size_t>(view.page)] = {page.width, page.height, page.xres, page.yres};
            loaded = view.page;
        }
        const PageShape shape{page.width, page.height, page.xres, page.yres};
        const Region r = shownRegion(shape, screen, view);
        std::string error;
        if (!writePgm(page, r.x, r.y, r.width, r.height, picture, error)) {
            problem = "Cannot draw the page: " + printable(error) + ".";
            result = Shown::Failed;
            break;
        }
        // Kitty keeps pictures apart from the text: they are deleted too.
        writeTerminal(std::string(graphics == Graphics::Kitty ? "\033_Ga=d\033\\" : "") + "\033[H\033[2J");
        const ProcessResult drawn = runOnTerminal(
            {"chafa", std::string("--format=") + chafaFormat(graphics), "--polite=on", "--animate=off", "--stretch",
             "--size=" + std::to_string(screen.columns) + "x" + std::to_string(screen.rows), picture});
        if (!drawn.succeeded()) {
            problem = "chafa could not draw the page" +
                      (drawn.started ? std::string() : ": " + printable(drawn.startError)) + ".";
            result = Shown::Failed;
            break;
        }
        writeTerminal("\033[" + std::to_string(screen.rows + 1) + ";1H\033[0m\033[7m" +
                      statusLine(view, static_cast<int>(pages.size()), shape, screen) + "\033[0m\033[K");
        if (keys.wait(-1) != KeyWatch::Event::Key) continue;
        const std::string bytes = keys.lastKeys();
        bool quit = false;
        for (std::size_t at = 0, used = 0; at < bytes.size(); at += std::max<std::size_t>(used, 1)) {
            const ViewKey key = decodeKey(std::string_view(bytes).substr(at), used);
            if (key == ViewKey::Quit) {
                quit = true;
                break;
            }
            view = moveView(view, key, static_cast<int>(pages.size()), shape, screen, shapeOf(view.page - 1),
                            shapeOf(view.page + 1));
        }
        if (quit) break;
    }
    writeTerminal(std::string(graphics == Graphics::Kitty ? "\033_Ga=d\033\\" : "") + "\033[0m\033[?25h\033[?1049l");
    if (!problem.empty()) say(problem);
    return result;
}

// The fax's pages, or its pages as they would be sent; nothing (said) when
// it cannot be made into pages.
bool faxPages(const std::string& path, FileKind kind, const ScratchDir& scratch, std::vector<PageRef>& pages,
              bool& said) {
    said = false;
    if (kind == FileKind::Tiff) {
        std::string error;
        const int count = tiffPageCount(path, error);
        for (int i = 0; i < count; ++i) pages.push_back({path, i});
        return count > 0;
    }
    const PreparedSet set = prepareDocuments({path}, scratch.path());
    if (!set.ok) {
        std::string problem = set.problem;
        if (problem.rfind("Cannot send ", 0) == 0) problem.replace(0, 12, "Cannot show ");
        say(problem);
        said = true;
        return false;
    }
    for (const PreparedDocument& d : set.documents) {
        for (const std::string& file : d.pages) pages.push_back({file, 0});
    }
    return !pages.empty();
}

}  // namespace

int renderedRows(long width, long height, double xres, double yres, int columns) {
    if (width <= 0 || height <= 0) return 0;
    const double aspect = (xres > 0 && yres > 0) ? xres / yres : 1.0;
    const double rows = static_cast<double>(height) * aspect * columns / static_cast<double>(width) / 2.0;
    return std::max(1, static_cast<int>(std::lround(rows)));
}

bool viewFile(const std::string& name) {
    std::error_code ec;
    const fs::path path = fs::absolute(name, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        say("Cannot show \"" + printable(name) +
            "\": " + (fs::exists(path, ec) ? "not a regular file." : "there is no such file."));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        say("Cannot read \"" + printable(name) + "\".");
        return false;
    }
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const FileKind kind = classifyFile(head);
    switch (kind) {
    case FileKind::Text:
        return showInPager(path.string());
    case FileKind::Other:
        say("\"" + printable(name) + "\" is neither a fax image nor text; nothing to show.");
        return false;
    default:
        break;
    }
    if (graphicalDisplay() && openOnDesktop(path.string())) return true;
    // Read in the terminal, zoomed, when there is one to read it in.
    const Conversion conversion = conversionOf(head);
    if (kind == FileKind::Tiff || conversion == Conversion::Ghostscript || conversion == Conversion::Picture) {
        if (::isatty(STDOUT_FILENO) == 1 && findProgram("chafa")) {
            ScratchDir scratch;
            std::vector<PageRef> pages;
            bool said = false;
            if (scratch.ok() && faxPages(path.string(), kind, scratch, pages, said)) {
                const Shown shown = readInTerminal(pages, scratch);
                if (shown != Shown::NotHere) return shown == Shown::Yes;
            } else if (said) {
                return false;
            }
        }
    }
    if (kind == FileKind::Tiff) return viewTiff(path.string());
    return viewRendered(path.string(), kind);
}

}  // namespace vestral::fax
