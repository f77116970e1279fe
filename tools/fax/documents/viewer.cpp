/*
 * Shows one file to the user, choosing the way by what its first bytes hold rather than by its
 * name. viewFile sends text straight to a pager, tries the desktop's viewer when a display is set,
 * hands a picture the fax conversion refuses to chafa, and turns the rest into a list of PageRef
 * through faxPages. That list goes first to readInTerminal, which redraws after every key; when
 * that answers NotHere, renderPages draws the same pages into one file for the pager. Converted
 * pages and drawings lie in a scratch directory, which has to last until the viewing is over.
 */
#include "fax/documents/viewer.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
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
#include "fax/documents/conversion.hpp"
#include "fax/documents/file_kind.hpp"
#include "fax/documents/image_pages.hpp"
#include "fax/documents/page_view.hpp"
#include "fax/documents/sendable.hpp"
#include "fax/settings/fax_settings.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// The width of drawings meant for the pager or chafa's text file; the zoomed reader takes the
// window's real width instead.
constexpr int kColumns = 80;

// A variable that is set but empty counts as no display, so the terminal is used then.
bool graphicalDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// PAGER may carry options, so it is split and just its first word is looked up as a program.
// Unset, blank or naming a missing program, it gives way to less and then more. An empty result
// tells showInPager to print the file itself.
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
        // Without the backslash, less would read these characters as prompt instructions:
        // "50%.tif" becomes "50\%\.tif (q returns)".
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
    // Braille and block characters are UTF-8, which less could show as raw byte codes under
    // another locale; a plain text file is left to the user's own setting.
    const std::vector<std::string> environment =
        drawn ? std::vector<std::string>{"LESSCHARSET=utf-8"} : std::vector<std::string>{};
    // With no pager at all the bytes go to standard output unchanged, and that counts as shown.
    if (argv.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return true;
    }
    // The path goes last, after any prompt option added above. The result says whether the pager
    // started; its exit status is not looked at.
    argv.push_back(path);
    const ProcessResult r = runOnTerminal(argv, environment);
    if (!r.started) say("Cannot start the pager: " + printable(r.startError));
    return r.started;
}

// False is no final failure and nothing is said: viewFile goes on to draw in the terminal.
bool openOnDesktop(const std::string& path) {
    if (!findProgram("xdg-open")) return false;
    const ProcessResult r = runCaptured({"xdg-open", path});
    if (!r.succeeded()) return false;
    say("Opened " + printable(path) + " in the desktop's viewer.");
    return true;
}

// One page of the fax: a file and the page within it.
struct PageRef {
    // A multi-page TIFF is named once for each page with a rising index, while a converted
    // document has one file a page and index 0.
    std::string file;
    int index = 0;
};

// Each page drawn in braille at 80 columns into one text file, shown in the
// pager: where no key can be read one by one (a pipe, a script).
bool renderPages(const std::vector<PageRef>& pages, const ScratchDir& scratch, const std::string& title) {
    const std::string text = scratch.path() + "/view.txt";
    std::ofstream out(text, std::ios::binary);
    // An interrupt ends the drawing between pages; the check after the loop then keeps the partial
    // file from being shown.
    for (std::size_t i = 0; i < pages.size() && !interrupted(); ++i) {
        GrayImage page;
        std::string error;
        if (!readTiffPage(pages[i].file, pages[i].index, page, error)) {
            say("Cannot read page " + std::to_string(i + 1) + ": " + printable(error) + ".");
            return false;
        }
        const int rows = renderedRows(page.width, page.height, page.xres, page.yres, kColumns);
        out << "Page " << (i + 1) << " of " << pages.size() << "\n";
        for (const std::string& row : brailleRows(page, {0, 0, page.width, page.height}, kColumns, rows)) {
            out << row << "\n";
        }
    }
    // Closing flushes the last rows before the pager opens the file, and a write that fails here,
    // as on a full disk, still turns up in the stream state tested next.
    out.close();
    if (interrupted() || !out) return false;
    return showInPager(text, true, title);
}

// A picture no fax line takes (GIF, PBM) is only drawn, by chafa.
bool renderPicture(const std::string& path, const std::string& title) {
    if (!findProgram("chafa")) {
        say("Cannot draw the picture in the terminal: chafa is not installed (apt-get install chafa).");
        return false;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return false;
    }
    const std::string text = scratch.path() + "/view.txt";
    // The size "80x" fixes the width and leaves the height to chafa, and with animation off a
    // moving GIF gives a single still picture that a pager can hold.
    const ProcessResult r = runToFile(
        {"chafa", "--format=symbols", "--polite=on", "--animate=off", "--size=" + std::to_string(kColumns) + "x", path},
        text);
    if (!r.succeeded()) {
        say("chafa could not draw it: " + printable(r.startError + r.output));
        return false;
    }
    return showInPager(text, true, title);
}

// Flushed at once because chafa writes to the same terminal from its own process: text left in the
// buffer would come out after the picture it should precede.
void writeTerminal(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// When the window size cannot be read, Screen's own defaults stand. A window of one row is refused
// too, since taking the status line from it would leave no row for the page.
Screen terminalScreen() {
    Screen screen;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row - 1;  // the status line
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
            // Height over width of one character cell: a window of 640 x 384 pixels with 80
            // columns and 24 rows has cells 8 wide and 16 high, so 2.0.
            screen.cellAspect = (static_cast<double>(size.ws_ypixel) / size.ws_row) /
                                (static_cast<double>(size.ws_xpixel) / size.ws_col);
        }
    }
    return screen;
}

// Asked once: a terminal answers within a moment, and one that answers
// nothing in kGraphicsWaitMs draws in characters.
constexpr int kGraphicsWaitMs = 200;

// The replies arrive as if typed, possibly in pieces, so they are gathered through the key watch
// until graphicsAnswered is content. The deadline is fixed before the loop and the remainder
// worked out each time round, so a trickle of bytes cannot stretch the wait. Less than a whole
// millisecond left counts as none.
Graphics terminalGraphics(KeyWatch& keys) {
    writeTerminal(graphicsQuery());
    std::string replies;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraphicsWaitMs);
    while (!graphicsAnswered(replies) && !interrupted()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (keys.wait(static_cast<int>(left.count())) == KeyWatch::Event::Key) replies += keys.lastKeys();
    }
    return graphicsFromReplies(replies);
}

// NotHere is returned before anything is written to the terminal, so the caller may still use the
// pager; Failed means the view was tried and ended badly or was interrupted.
enum class Shown { Yes, Failed, NotHere };

// The zoomed reader: a part of the page at the terminal's full width.
Shown readInTerminal(const std::vector<PageRef>& pages, const ScratchDir& scratch) {
    if (pages.empty() || ::isatty(STDOUT_FILENO) != 1) return Shown::NotHere;
    KeyWatch keys;
    if (!keys.available()) return Shown::NotHere;
    Graphics graphics = terminalGraphics(keys);
    // Braille needs no helper; the terminal's own graphics come from chafa.
    if (graphics != Graphics::Symbols && !findProgram("chafa")) graphics = Graphics::Symbols;
    const std::string picture = scratch.path() + "/view.pgm";
    // The alternate screen, as a pager has: the run's own lines come back.
    writeTerminal("\033[?1049h\033[?25l\033[H\033[2J");
    ViewState view;
    int loaded = -1;
    GrayImage page;
    std::vector<PageShape> shapes(pages.size());
    Shown result = Shown::Yes;
    // Gives the shape of a neighbouring page for moveView. Width 0 marks a shape not read yet, so
    // each page is read for this at most once, unless reading fails, when the next request tries
    // again. An index before the first or past the last page gives an empty shape.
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
        // The image is read anew just when the page number changes; scrolling and zooming redraw
        // from the one in memory. The starting zoom is set for the first page alone, so turning
        // pages keeps the zoom the reader chose.
        if (loaded != view.page) {
            std::string error;
            const PageRef& ref = pages[static_cast<std::size_t>(view.page)];
            if (!readTiffPage(ref.file, ref.index, page, error)) {
                problem = "Cannot read page " + std::to_string(view.page + 1) + ": " + printable(error) + ".";
                result = Shown::Failed;
                break;
            }
            shapes[static_cast<std::size_t>(view.page)] = {page.width, page.height, page.xres, page.yres};
            if (loaded < 0 && graphics == Graphics::Symbols) {
                view.zoom = brailleStartZoom(shapes[static_cast<std::size_t>(view.page)], screen);
            }
            loaded = view.page;
        }
        const PageShape shape{page.width, page.height, page.xres, page.yres};
        const Region r = shownRegion(shape, screen, view);
        const std::string status = "\033[" + std::to_string(screen.rows + 1) + ";1H\033[7m" +
                                   statusLine(view, static_cast<int>(pages.size()), shape, screen) + "\033[0m\033[K";
        if (graphics == Graphics::Symbols) {
            // One write a screen: the page in the terminal's two colours.
            writeTerminal(brailleScreen(brailleRows(page, r, screen.columns, screen.rows)) + status);
        } else {
            std::string error;
            // Just the visible region is written, over the same file at each redraw, and chafa
            // stretches it to fill the rows above the status line.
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
                // Ctrl-C while chafa drew reached chafa alone: the view ends.
                if (interrupted() || drawn.signal == SIGINT) break;
                problem = "chafa could not draw the page" +
                          (drawn.started ? std::string() : ": " + printable(drawn.startError)) + ".";
                result = Shown::Failed;
                break;
            }
            writeTerminal(status);
        }
        // Anything but a key goes back to the top, where the window size is read again and the
        // screen redrawn.
        if (keys.wait(-1) != KeyWatch::Event::Key) continue;
        const std::string bytes = keys.lastKeys();
        bool quit = false;
        // One wait may bring several keys, all of which are applied before the next redraw.
        // decodeKey reports how many bytes it used; stepping by at least 1 keeps the loop moving
        // when it used none.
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
    // The loop is left by break or by its condition, so this restoring write is always reached; a
    // return from inside would leave the cursor hidden and the alternate screen up. The problem is
    // said afterwards, as text on the alternate screen would vanish with it.
    writeTerminal(std::string(graphics == Graphics::Kitty ? "\033_Ga=d\033\\" : "") + "\033[0m\033[?25h\033[?1049l");
    if (!problem.empty()) say(problem);
    if (interrupted()) result = Shown::Failed;
    return result;
}

// The fax's pages, or its pages as they would be sent, converted under the
// same bounds as a send; false (said) when it cannot be made into pages.
bool faxPages(const std::string& name, const std::string& path, FileKind kind, const ScratchDir& scratch,
              const ConversionLimits& limits, std::vector<PageRef>& pages) {
    // A TIFF is shown as it stands, without conversion, but still held to the page limit before
    // any page is listed.
    if (kind == FileKind::Tiff) {
        std::string error;
        const int count = tiffPageCount(path, error);
        if (count < 0) {
            say("Cannot show \"" + printable(name) + "\": libtiff cannot read it: " + printable(error) + ".");
            return false;
        }
        if (count > limits.pages) {
            say("Cannot show \"" + printable(name) + "\": it has " + std::to_string(count) + " pages, more than the " +
                std::to_string(limits.pages) + " pages any fax holds.");
            return false;
        }
        for (int i = 0; i < count; ++i) pages.push_back({path, i});
        if (pages.empty()) say("Cannot show \"" + printable(name) + "\": it holds no page.");
        return !pages.empty();
    }
    const PreparedSet set = prepareDocuments({path}, scratch.path(), true, limits);
    if (!set.ok) {
        if (interrupted()) {
            say("Interrupted: \"" + printable(name) + "\" is not shown.");
            return false;
        }
        // The reason, naming the file as it was typed.
        std::string problem = set.problem;
        // The preparation words its problems for sending and names the full path. The first
        // replacement puts in the name as typed along with the new verb; the second changes the
        // verb, 12 characters with its blank, in messages that begin otherwise.
        const std::string sendPrefix = "Cannot send \"" + printable(path) + "\"";
        if (problem.rfind(sendPrefix, 0) == 0)
            problem.replace(0, sendPrefix.size(), "Cannot show \"" + printable(name) + "\"");
        if (problem.rfind("Cannot send ", 0) == 0) problem.replace(0, 12, "Cannot show ");
        say(problem);
        return false;
    }
    for (const PreparedDocument& d : set.documents) {
        for (const std::string& file : d.pages) pages.push_back({file, 0});
    }
    return !pages.empty();
}

}  // namespace

// Resolution corrects for pixels that are not square, and the halving for cells twice as tall as
// wide. A page of 1728 x 2200 at 204 x 196 dpi in 80 columns gives 2200 * 1.041 * 80 / 1728 / 2,
// about 53 rows; 1100 lines at 98 dpi give the same 53. An unknown resolution counts as square, an
// empty page takes 0 rows, and a very flat one at least 1.
int renderedRows(long width, long height, double xres, double yres, int columns) {
    if (width <= 0 || height <= 0) return 0;
    const double aspect = (xres > 0 && yres > 0) ? xres / yres : 1.0;
    const double rows = static_cast<double>(height) * aspect * columns / static_cast<double>(width) / 2.0;
    return std::max(1, static_cast<int>(std::lround(rows)));
}

bool viewFile(const std::string& name, const ConversionLimits& limits) {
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
    // The kind is judged from at most the first 4096 bytes; a shorter file cuts the buffer to what
    // was read, so no padding zeros reach classifyFile.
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
    const std::string title = path.filename().string();
    if (kind != FileKind::Tiff && conversionOf(head) == Conversion::Refuse) return renderPicture(path.string(), title);
    // Made into fax pages once; read zoomed where keys can be read, drawn
    // whole into the pager otherwise.
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return false;
    }
    std::vector<PageRef> pages;
    if (!faxPages(name, path.string(), kind, scratch, limits, pages)) return false;
    const Shown shown = readInTerminal(pages, scratch);
    // Failed is not retried in the pager.
    if (shown != Shown::NotHere) return shown == Shown::Yes;
    return renderPages(pages, scratch, title);
}

}  // namespace vestral::fax
