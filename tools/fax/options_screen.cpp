#include "fax/options_screen.hpp"

#include <algorithm>
#include <cstdint>

#include "console/box_chars.hpp"
#include "console/curses_terminal.hpp"
#include "console/field_editor.hpp"
#include "fax/efax_backend.hpp"
#include "fax/fax_command.hpp"
#include "fax/hylafax_backend.hpp"
#include "fax/process.hpp"
#include "fax/report.hpp"

namespace vestral::fax {

namespace {

constexpr int kValueColumn = 24;
constexpr int kMessageRow = 23;

struct Field {
    char key;
    int row;
    const char* label;
    std::string FaxSettings::*value;  // nullptr for the fax line
    int maxLength;
};

// A blank row under each value: the field editor's caret runs there.
constexpr Field kFields[] = {
    {'A', 4, "Fax Line:", nullptr, 0},
    {'B', 7, "HylaFAX Host:", &FaxSettings::hylafaxHost, 40},
    {'C', 9, "HylaFAX Port:", &FaxSettings::hylafaxPort, 5},
    {'D', 11, "HylaFAX User:", &FaxSettings::hylafaxUser, 30},
    {'E', 13, "sendfax Options:", &FaxSettings::sendfaxOptions, 54},
    {'F', 15, "efax Device:", &FaxSettings::efaxDevice, 54},
    {'G', 17, "efax Options:", &FaxSettings::efaxOptions, 54},
    {'H', 19, "Outbox:", &FaxSettings::outbox, 54},
};

std::string_view lineDescription(Backend backend) {
    switch (backend) {
    case Backend::Hylafax:
        return "hylafax  (a HylaFAX server, B to E)";
    case Backend::Efax:
        return "efax     (one local modem, F and G)";
    case Backend::Spool:
        break;
    }
    return "spool    (no fax line: sends wait in H)";
}

void printAt(Console& console, int row, int column, std::string_view text) {
    console.placeCursor(row, column);
    console.printText(text);
}

std::string fitted(std::string_view text, std::size_t width) {
    std::string out = printable(text).substr(0, width);
    out.resize(width, ' ');
    return out;
}

void showMessage(Console& console, std::string_view text) { printAt(console, kMessageRow, 4, fitted(text, 75)); }

void drawValue(Console& console, const FaxSettings& settings, const Field& field) {
    if (field.value == nullptr) {
        printAt(console, field.row, kValueColumn, fitted(lineDescription(settings.backend), 55));
        return;
    }
    const std::string& value = settings.*field.value;
    if (field.value == &FaxSettings::outbox && value.empty()) {
        printAt(console, field.row, kValueColumn, fitted(defaultOutbox().string(), 55));
        return;
    }
    printAt(console, field.row, kValueColumn, fitted(value, 55));
}

void drawOutbox(Console& console, const std::vector<OutboxJob>& outbox) {
    std::string text;
    if (outbox.empty()) {
        text = "The outbox is empty.";
    } else {
        const OutboxJob& oldest = outbox.front();
        text = std::to_string(outbox.size()) + (outbox.size() == 1 ? " fax waits" : " faxes wait") +
               " in the outbox; the oldest to " + oldest.number + " (" + oldest.submitted + ")";
    }
    printAt(console, 20, kValueColumn, fitted(text, 55));
}

void drawScreen(Console& console, const FaxSettings& settings, const std::string& settingsFile) {
    const std::string vertical(1, box::kVertical);
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    for (int row = 2; row <= 24; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
    printAt(console, 2, 4, "VESTRAL Fax Utility Options");
    printAt(console, 2, 34, fitted(settingsFile, 45));
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    for (const Field& field : kFields) {
        console.placeCursor(field.row, 4);
        console.setColor(15);
        console.printText(std::string(1, field.key) + ":");
        console.setColor(7);
        console.printText(std::string(" ") + field.label);
        drawValue(console, settings, field);
    }
    drawOutbox(console, listOutbox(outboxDirectory(settings)));
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    console.placeCursor(22, 4);
    console.setColor(15);
    console.printText("A-H ");
    console.setColor(7);
    console.printText("Change");
    console.placeCursor(22, 22);
    console.setColor(15);
    console.printText("Q ");
    console.setColor(7);
    console.printText("Save and Return");
    console.placeCursor(22, 46);
    console.setColor(15);
    console.printText("Esc ");
    console.setColor(7);
    console.printText("Return without Saving");
    console.placeCursor(22, 72);
    console.setColor(15);
    console.printText("O ");
    console.setColor(7);
    console.printText("Outbox");
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

void keyLabel(Console& console, int column, std::string_view name, std::string_view label) {
    console.placeCursor(22, column);
    console.setColor(15);
    console.printText(std::string(name) + " ");
    console.setColor(7);
    console.printText(label);
}

constexpr int kOutboxRows = 9;

// "2026-12-22 19:31:05" as "2026-12-22 19:31".
std::string minutes(const std::string& submitted) { return submitted.substr(0, 16); }

void drawOutboxPage(Console& console, const std::vector<OutboxJob>& jobs, std::size_t chosen) {
    const std::string vertical(1, box::kVertical);
    console.clearScreen();
    console.setColor(7);
    printAt(console, 1, 1, box::frameLine(box::kTopLeft, box::kTopRight));
    for (int row = 2; row <= 24; ++row) {
        printAt(console, row, 1, vertical);
        printAt(console, row, 80, vertical);
    }
    printAt(console, 2, 4, "VESTRAL Fax Utility Outbox");
    printAt(console, 3, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    console.placeCursor(4, 4);
    console.setColor(15);
    console.printText("No. Queued           Number               Pages Documents");
    console.setColor(7);
    if (jobs.empty()) printAt(console, 6, 8, "The outbox is empty.");
    for (std::size_t i = 0; i < jobs.size() && i < kOutboxRows; ++i) {
        const OutboxJob& job = jobs[i];
        std::string documents;
        for (const std::string& d : job.documents) documents += (documents.empty() ? "" : ", ") + d;
        const int row = 6 + static_cast<int>(i) * 2;
        printAt(console, row, 2, i == chosen ? ">" : " ");
        printAt(console, row, 4,
                fitted(std::to_string(i + 1) + ".", 4) + fitted(minutes(job.submitted), 17) + fitted(job.number, 21) +
                    fitted(job.pages.empty() ? "?" : job.pages, 6) + fitted(documents, 24));
    }
    if (jobs.size() > kOutboxRows) {
        printAt(console, 20, 8, std::to_string(jobs.size() - kOutboxRows) + " more; send or delete these first.");
    }
    printAt(console, 21, 1, box::frameLine(box::kLeftTee, box::kRightTee));
    keyLabel(console, 4, "1-9", "Choose");
    keyLabel(console, 16, "S", "Send");
    keyLabel(console, 25, "A", "Send All");
    keyLabel(console, 38, "D", "Delete");
    keyLabel(console, 49, "Esc", "Return");
    printAt(console, 24, 55, "VESTRAL Fax Utility v1.0");
    printAt(console, 25, 1, box::frameLine(box::kBottomLeft, box::kBottomRight));
}

// The outbox page; true when jobs were chosen to be sent (in `toSend`).
bool runOutboxPage(Console& console, const FaxSettings& settings, std::vector<std::string>& toSend) {
    const std::filesystem::path outbox = outboxDirectory(settings);
    std::vector<OutboxJob> jobs = listOutbox(outbox);
    std::size_t chosen = 0;
    drawOutboxPage(console, jobs, chosen);
    for (;;) {
        const KeyPress key = console.waitKey();
        if (key.isCharacter(key::kEsc)) return false;
        if (!key.isCharacter()) {
            console.beep();
            continue;
        }
        const char c = static_cast<char>(key.code >= 'a' && key.code <= 'z' ? key.code - 32 : key.code);
        if (c >= '1' && c <= '9' &&
            static_cast<std::size_t>(c - '1') < std::min<std::size_t>(jobs.size(), kOutboxRows)) {
            chosen = static_cast<std::size_t>(c - '1');
            drawOutboxPage(console, jobs, chosen);
            continue;
        }
        if ((c == 'S' || c == 'A' || c == 'D') && jobs.empty()) {
            showMessage(console, "The outbox is empty.");
            console.beep();
            continue;
        }
        if (c == 'S' || c == 'A') {
            if (settings.backend == Backend::Spool) {
                showMessage(console, "Choose a fax line first (A on the options); the faxes stay in the outbox.");
                console.beep();
                continue;
            }
            if (c == 'S') {
                toSend.push_back(jobs[chosen].name);
            } else {
                for (const OutboxJob& job : jobs) toSend.push_back(job.name);
            }
            return true;
        }
        if (c == 'D') {
            showMessage(console, "Delete the fax to " + jobs[chosen].number + " queued " +
                                     minutes(jobs[chosen].submitted) + "? Y deletes it.");
            const KeyPress answer = console.waitKey();
            if (answer.isCharacter('y') || answer.isCharacter('Y')) {
                std::error_code ec;
                std::filesystem::remove_all(outbox / jobs[chosen].name, ec);
                jobs = listOutbox(outbox);
                chosen = 0;
                drawOutboxPage(console, jobs, chosen);
                showMessage(console, ec ? "Cannot delete it: " + ec.message() : std::string("Deleted."));
            } else {
                showMessage(console, "Kept.");
            }
            continue;
        }
        console.beep();
    }
}

Backend nextBackend(Backend backend) {
    switch (backend) {
    case Backend::Spool:
        return Backend::Hylafax;
    case Backend::Hylafax:
        return Backend::Efax;
    case Backend::Efax:
        break;
    }
    return Backend::Spool;
}

// Why the typed value cannot be kept, as the message for the screen.
std::string valueProblem(const Field& field, const std::string& text) {
    if (field.value == &FaxSettings::hylafaxHost) return hostProblem(text);
    if (field.value == &FaxSettings::hylafaxPort) return portProblem(text);
    if (field.value == &FaxSettings::hylafaxUser) return userProblem(text);
    if (field.value == &FaxSettings::efaxDevice) {
        const std::string problem = efaxDeviceProblem(text);
        return problem.empty() ? problem : "The device " + problem + ".";
    }
    if (field.value == &FaxSettings::efaxOptions) {
        for (const std::string& word : splitWords(text, true)) {
            const std::string problem = efaxOptionProblem(word);
            if (!problem.empty()) return word + " " + problem;
        }
    }
    return {};
}

void editValue(Console& console, FaxSettings& settings, const Field& field) {
    std::string& value = settings.*field.value;
    // A refused value comes back as typed, to be put right.
    std::string text = value;
    for (;;) {
        // The value's old tail goes first: the editor prints only its text.
        printAt(console, field.row, kValueColumn, std::string(55, ' '));
        console.showCursor(CursorShape::Normal);
        editField(console, field.row, kValueColumn, false, text, field.maxLength);
        console.showCursor(CursorShape::Hidden);
        // The value as it was always goes back: a way out of the field.
        if (const std::string problem = text == value ? std::string() : valueProblem(field, text); !problem.empty()) {
            showMessage(console, problem);
            console.beep();
            continue;
        }
        value = text;
        showMessage(console, "");
        break;
    }
    drawValue(console, settings, field);
}

}  // namespace

OptionsChoice runOptionsScreen(Console& console, FaxSettings& settings, const std::string& settingsFile,
                               const std::string& notice, std::vector<std::string>* outboxToSend) {
    const FaxSettings original = settings;
    drawScreen(console, settings, settingsFile);
    showMessage(console, notice);
    for (;;) {
        const KeyPress key = console.waitKey();
        if (key.isCharacter(key::kEsc)) {
            settings = original;
            return OptionsChoice::Discard;
        }
        if (!key.isCharacter()) {
            console.beep();
            continue;
        }
        const char c = static_cast<char>(key.code >= 'a' && key.code <= 'z' ? key.code - 32 : key.code);
        if (c == 'Q') return OptionsChoice::Save;
        if (c == 'O') {
            std::vector<std::string> chosen;
            if (runOutboxPage(console, settings, chosen) && outboxToSend != nullptr) {
                *outboxToSend = std::move(chosen);
                return OptionsChoice::Save;
            }
            drawScreen(console, settings, settingsFile);
            continue;
        }
        const auto field =
            std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& f) { return f.key == c; });
        if (field == std::end(kFields)) {
            console.beep();
            continue;
        }
        if (field->value == nullptr) {
            settings.backend = nextBackend(settings.backend);
            drawValue(console, settings, *field);
            continue;
        }
        editValue(console, settings, *field);
        // The caret row and the length message may have run over the rows below.
        drawScreen(console, settings, settingsFile);
    }
}

int optionsCommand() {
    const std::string path = settingsPath().string();
    SettingsRead read = loadFaxSettings(path);
    std::string notice;
    // Every problem, not just the first: what the file says is not hidden.
    for (const std::string& problem : read.problems) {
        notice += (notice.empty() ? "fax.conf " : "; ") + problem;
    }
    if (!read.unusable.empty()) notice += " (choose the line with A)";
    OptionsChoice choice = OptionsChoice::Discard;
    std::vector<std::string> toSend;
    {
        std::unique_ptr<CursesTerminal> terminal = CursesTerminal::open();
        if (!terminal) {
            say("The option screen needs a terminal.");
            return 1;
        }
        Console console(*terminal);
        choice = runOptionsScreen(console, read.settings, path, notice, &toSend);
        console.clearScreen();
        console.present();
    }
    if (choice == OptionsChoice::Discard) {
        say("Left the options without saving; " + printable(path) + " is as it was.");
        return 0;
    }
    try {
        saveFaxSettings(path, read.settings);
    } catch (const std::exception& e) {
        say(std::string("The settings were not saved: ") + printable(e.what()));
        return 1;
    }
    say("Saved the settings in " + printable(path) + ".");
    say("Fax line: " + std::string(backendName(read.settings.backend)) + ".");
    if (toSend.empty()) return 0;
    catchEndSignals();
    return sendFromOutbox(read.settings, toSend);
}

}  // namespace vestral::fax
