#include "fax/efax_backend.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "fax/process.hpp"
#include "fax/report.hpp"

namespace vestral::fax {

namespace {

namespace fs = std::filesystem;

// Auto-answer on the first ring and wait for the modem's CONNECT.
constexpr const char* kAnswerSetting = "RXINIT=\"-jS0=1 -w\"";

bool checkScript() {
    if (findProgram("fax")) return true;
    say("efax's fax script is not installed (apt-get install efax).");
    return false;
}

// The script takes only NAME=value words before its command, and
// evaluates them.
bool collectSettings(const FaxSettings& settings, std::vector<std::string>& argv) {
    const std::string device = efaxDeviceSetting(settings.efaxDevice);
    if (device.empty()) {
        say("The modem device \"" + printable(settings.efaxDevice) + "\" is not usable; correct it with FAX options.");
        return false;
    }
    argv.push_back("DEV=" + device);
    for (std::string& word : splitWords(settings.efaxOptions, true)) {
        const auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0 || !std::isupper(static_cast<unsigned char>(word[0]))) {
            say("The efax option \"" + printable(word) +
                "\" is not of the form NAME=value; correct it with FAX options.");
            return false;
        }
        argv.push_back(std::move(word));
    }
    return true;
}

// Starts the fax script in `dir` and copies its output to the screen as it
// comes; nothing when it cannot be started (said on the screen).
std::optional<ProcessResult> runScript(const std::vector<std::string>& argv, const std::string& dir, KeyWatch* keys,
                                       bool& stopped) {
    Child child;
    std::string error;
    if (!child.start(argv, dir, error)) {
        say("Cannot start the fax script: " + printable(error));
        return std::nullopt;
    }
    std::string pending;
    for (;;) {
        if (keys != nullptr && keys->available()) {
            const KeyWatch::Event event = keys->wait(-1, child.outputFd());
            if (event == KeyWatch::Event::Key) {
                stopped = true;
                child.terminate();
                break;
            }
        }
        std::string got;
        const bool more = child.readSome(got);
        pending += got;
        std::size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            say("  " + printable(pending.substr(0, newline)));
            pending.erase(0, newline + 1);
        }
        if (!more) break;
    }
    if (!pending.empty()) say("  " + printable(pending));
    return child.wait();
}

std::string lastLines(const std::string& path, std::size_t count) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    std::string out;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        out += "  " + printable(lines[i]) + "\n";
    }
    return out;
}

std::vector<std::string> files(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The received pages (one file each) as one file under the user's name.
bool storePages(const std::vector<std::string>& pages, const std::string& scratch, const std::string& target,
                std::string& error) {
    std::string single = pages.front();
    if (pages.size() > 1) {
        if (!findProgram("tiffcp")) {
            error =
                "the fax has " + std::to_string(pages.size()) + " pages and tiffcp (libtiff-tools) is not installed";
            return false;
        }
        single = scratch + "/joined.tif";
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), pages.begin(), pages.end());
        argv.push_back(single);
        const ProcessResult r = runCaptured(argv);
        if (!r.succeeded() || !fs::exists(single)) {
            error = "tiffcp could not join the pages: " + r.startError + r.output;
            return false;
        }
    }
    const std::string partial = target + ".part";
    std::error_code ec;
    fs::copy_file(single, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial);
        error = ec.message();
        return false;
    }
    return true;
}

}  // namespace

EfaxNumber efaxNumber(std::string_view cleaned) {
    EfaxNumber result;
    std::size_t i = 0;
    bool pulse = false;
    while (i < cleaned.size() && (cleaned[i] == 'W' || cleaned[i] == 'P')) {
        if (cleaned[i] == 'P') pulse = true;
        ++i;
    }
    result.number = std::string(cleaned.substr(i));
    if (pulse) result.settings.push_back("DIALPREFIX=P");
    return result;
}

std::string efaxDeviceSetting(std::string_view device) {
    if (device.empty()) return {};
    const bool safe = std::all_of(device.begin(), device.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-';
    });
    if (!safe) return {};
    if (device.rfind("/dev/", 0) == 0) return std::string(device.substr(5));
    if (device[0] == '/') return "../.." + std::string(device);
    return std::string(device);
}

bool efaxSucceeded(std::string_view output) {
    // Each run of efax ends with "done, returning N (...)"; only the last counts.
    const auto at = output.rfind("returning ");
    return at != std::string_view::npos && output.substr(at, 11) == "returning 0";
}

int sendWithEfax(const FaxSettings& settings, const std::vector<std::string>& documents, const std::string& number) {
    if (!checkScript()) return 1;
    ScratchDir scratch;
    if (!scratch.ok()) {
        say("Cannot make a scratch directory: " + printable(scratch.error()));
        return 1;
    }
    // The script splits and globs file names and writes its page files
    // beside them: it gets plain names of copies in a private directory.
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string copy = "document-" + std::to_string(i + 1);
        std::error_code ec;
        fs::copy_file(documents[i], scratch.path() + "/" + copy, ec);
        if (ec) {
            say("Cannot read \"" + printable(documents[i]) + "\": " + ec.message() + ".");
            return 1;
        }
        copies.push_back(copy);
    }
    const EfaxNumber dial = efaxNumber(number);
    std::vector<std::string> argv = {"fax"};
    if (!collectSettings(settings, argv)) return 1;
    argv.insert(argv.end(), dial.settings.begin(), dial.settings.end());
    argv.push_back("send");
    argv.push_back(dial.number);
    argv.insert(argv.end(), copies.begin(), copies.end());

    say("Sending to " + number + " with efax on " + printable(settings.efaxDevice) + "...");
    bool stopped = false;
    const std::optional<ProcessResult> run = runScript(argv, scratch.path(), nullptr, stopped);
    if (!run) return 1;
    const ProcessResult& r = *run;
    if (efaxSucceeded(r.output) && r.exitCode == 0) {
        say("Sent to " + number + ".");
        return 0;
    }
    say("The fax was not sent.");
    for (const std::string& log : files(scratch.path(), ".efax.log")) std::fputs(lastLines(log, 8).c_str(), stdout);
    return 1;
}

int receiveWithEfax(const FaxSettings& settings, const std::vector<std::string>& names) {
    if (!checkScript()) return 1;
    std::vector<std::string> base = {"fax"};
    if (!collectSettings(settings, base)) return 1;
    // Ours first: a user's own RXINIT wins.
    base.insert(base.begin() + 2, kAnswerSetting);
    KeyWatch keys;
    int stored = 0;
    for (const std::string& name : names) {
        ScratchDir scratch;
        if (!scratch.ok()) {
            say("Cannot make a scratch directory: " + printable(scratch.error()));
            return 1;
        }
        std::vector<std::string> argv = base;
        argv.push_back("receive");
        argv.push_back("received");
        say("Waiting for a fax call on " + printable(settings.efaxDevice) + " for " + printable(name) + ".");
        if (keys.available()) say("Press any key to stop waiting.");
        bool stopped = false;
        const std::optional<ProcessResult> run = runScript(argv, scratch.path(), &keys, stopped);
        if (!run) return 1;
        const ProcessResult& r = *run;
        std::vector<std::string> pages;
        for (const std::string& file : files(scratch.path(), "")) {
            const std::string leaf = fs::path(file).filename().string();
            if (leaf.size() == 12 && leaf.rfind("received.", 0) == 0 &&
                std::all_of(leaf.begin() + 9, leaf.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                pages.push_back(file);
            }
        }
        if (pages.empty()) {
            if (stopped) {
                say("Stopped waiting; no fax received for " + printable(name) + ".");
            } else {
                say("No fax received for " + printable(name) + ".");
                for (const std::string& log : files(scratch.path(), ".efax.log")) {
                    std::fputs(lastLines(log, 8).c_str(), stdout);
                }
            }
            break;
        }
        std::string error;
        if (!storePages(pages, scratch.path(), name, error)) {
            say("Cannot store the fax in " + printable(name) + ": " + printable(error));
            break;
        }
        ++stored;
        say("Stored a fax of " + std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages") + " in " +
            printable(name) + (efaxSucceeded(r.output) ? "." : " (efax reported errors in the call)."));
        if (stopped) break;
    }
    return stored > 0 ? 0 : 1;
}

}  // namespace vestral::fax
