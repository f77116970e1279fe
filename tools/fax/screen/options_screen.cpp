// The main page of FAX options: a row for the line and each setting, the
// keys that open the other pages.
#include "fax/screen/options_screen.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "fax/lines/outbox.hpp"
#include "fax/screen/inbox_page.hpp"
#include "fax/screen/option_pages.hpp"
#include "fax/screen/options_frame.hpp"
#include "fax/settings/settings_table.hpp"

namespace vestral::fax {

namespace {

constexpr int kValueColumn = 24;
constexpr std::size_t kValueWidth = 55;
constexpr char kMoreMark = static_cast<char>(175);  // the code page's right guillemet

// Where each setting stands on the page; the line itself has no row.
struct Field {
    char key;
    int row;
    const Setting* setting;  // nullptr for the fax line
};

// The chosen line's own settings stand from this row on, one a row; the
// office's rows below them are the same on every line.
constexpr int kLineFieldsRow = 6;
constexpr std::size_t kLineFieldsMost = 5;

struct OfficeField {
    char key;
    int row;
    const char* conf;  // nullptr for the fax line
};

constexpr OfficeField kOfficeFields[] = {
    {'A', 4, nullptr},        {'G', 12, "station.number"}, {'H', 13, "station.name"}, {'K', 16, "outbox"},
    {'L', 18, "access-code"}, {'M', 19, "resolution"},     {'N', 20, "cover"},
};

// The keys of a line's own settings, in their order: the letters of the
// key row's "A-N" that the office's rows leave (B to F, I, J).
std::vector<char> lineKeys() {
    std::vector<char> keys;
    for (char key = 'B'; key <= 'N'; ++key) {
        if (std::none_of(std::begin(kOfficeFields), std::end(kOfficeFields),
                         [&](const OfficeField& f) { return f.key == key; })) {
            keys.push_back(key);
        }
    }
    return keys;
}

// The rows of the chosen line's own settings (those the screen offers).
std::vector<Field> lineFields(std::string_view line) {
    std::vector<Field> fields;
    const std::vector<char> keys = lineKeys();
    for (const Setting& own : lineRow(line).settings()) {
        if (own.confOnly) continue;
        if (fields.size() == std::min(kLineFieldsMost, keys.size())) break;
        fields.push_back({keys[fields.size()], kLineFieldsRow + static_cast<int>(fields.size()), &own});
    }
    return fields;
}

// The rows of the page for the chosen line: its own, then the office's.
std::vector<Field> fieldsOf(std::string_view line) {
    std::vector<Field> fields = lineFields(line);
    for (const OfficeField& office : kOfficeFields) {
        fields.push_back({office.key, office.row, office.conf == nullptr ? nullptr : findSetting(office.conf)});
    }
    return fields;
}

// The "Fax Line" row: the name, then what it is and the keys of its own.
std::string lineDescription(std::string_view line) {
    const LineRow& row = lineRow(line);
    std::string keys;
    for (const Field& field : lineFields(line)) {
        // ", B" for one, ", B to E" for more.
        keys = keys.empty() ? std::string(", ") + field.key : keys.substr(0, 3) + " to " + field.key;
    }
    std::string name = row.name;
    name.resize(std::max<std::size_t>(name.size() + 1, 9), ' ');
    return name + "(" + row.what + keys + ")";
}

// What the main page's handlers work on. settings is the caller's own object, changed as soon as a
// value is accepted, while original is a copy taken at the start for Esc to put back. outboxToSend
// and resends may be null, and then a choice made on those pages is dropped.
struct MainPage {
    Console& console;
    FaxSettings& settings;
    const FaxSettings original;
    const std::string& settingsFile;
    const LineMaker& makeLine;
    std::vector<std::string>* outboxToSend;
    std::vector<Resend>* resends;
};

void drawValue(MainPage& page, const Field& field) {
    std::string text;
    if (field.setting == nullptr) {
        text = lineDescription(page.settings.line);
    } else {
        const Setting& setting = *field.setting;
        text = settingValue(page.settings, setting);
        if (text.empty() && setting.whenEmpty != nullptr) text = setting.whenEmpty();
        if (setting.choices != nullptr) text = choiceDescription(text);
    }
    // A value longer than the field is marked as cut, not cut unseen.
    text = fitted(text, std::max(cellsOf(text), kValueWidth));
    if (text.size() > kValueWidth) text = text.substr(0, kValueWidth - 1) + kMoreMark;
    printAt(page.console, field.row, kValueColumn, text);
}

void drawOutboxRow(MainPage& page) {
    // Read from the directory at each draw, so the row is right again after the outbox page has
    // sent, copied or deleted something.
    const std::vector<OutboxJob> outbox = listOutbox(outboxDirectory(page.settings));
    std::string text;
    if (outbox.empty()) {
        text = "The outbox is empty.";
    } else {
        // The page under O has the dates and numbers; this row must fit.
        const OutboxJob& oldest = outbox.front();
        // The cut at 16 drops the seconds: "3 faxes wait in the outbox (since 2026-12-22 19:31)"
        // is 51 characters, within the 55 of the row.
        text = std::to_string(outbox.size()) + (outbox.size() == 1 ? " fax waits" : " faxes wait") +
               " in the outbox (since " + oldest.submitted.substr(0, 16) + ")";
    }
    printAt(page.console, 17, kValueColumn, fitted(text, kValueWidth));
}

void draw(MainPage& page) {
    Console& console = page.console;
    drawFramedPage(console, "VESTRAL Fax Utility Options",
                   keyRow({{"A-N ", "Change"},
                           {"O ", "Outbox"},
                           {"R ", "Received"},
                           {"S ", "Jobs"},
                           {"T ", "Journal"},
                           {"Q ", "Save"},
                           {"Esc ", "Discard"}}));
    printAt(console, 2, 34, fitted(page.settingsFile, 45));
    // The key row is full: the inbox's key stands below it.
    printKeyLabel(console, {24, 4, "X ", "Inbox"});
    printKeyLabel(console, {24, 13, "W ", "Stations"});
    for (const Field& field : fieldsOf(page.settings.line)) {
        console.placeCursor(field.row, 4);
        console.setColor(15);
        console.printText(std::string(1, field.key) + ":");
        console.setColor(7);
        console.printText(std::string(" ") + (field.setting == nullptr ? "Fax Line:" : field.setting->label));
        drawValue(page, field);
    }
    drawOutboxRow(page);
}

void editValue(MainPage& page, const Field& field) {
    const Setting& setting = *field.setting;
    const std::string value = settingValue(page.settings, setting);
    // A refused value comes back as typed, to be put right.
    std::string text = value;
    for (;;) {
        page.console.showCursor(CursorShape::Normal);
        editWideField(page.console, field.row, kValueColumn, kValueWidth, text,
                      static_cast<std::size_t>(setting.length));
        page.console.showCursor(CursorShape::Hidden);
        // The value as it was always goes back: a way out of the field.
        if (const std::string problem = text == value ? std::string() : settingProblem(setting, text);
            !problem.empty()) {
            showMessage(page.console, problem);
            page.console.beep();
            continue;
        }
        setSettingValue(page.settings, setting, text);
        showMessage(page.console, "");
        break;
    }
}

// Stay leaves the screen as it is, with any message on it; Redraw clears it and draws the page
// again from the settings.
enum class MainNext { Stay, Redraw, Save, Discard };

MainNext save(MainPage&) { return MainNext::Save; }

MainNext discard(MainPage& page) {
    // Puts back every setting at once, the fax line and the stepped choices included, since those
    // were changed directly in the caller's object.
    page.settings = page.original;
    return MainNext::Discard;
}

MainNext received(MainPage& page) {
    // The line is made anew from the settings on the screen, saved or not. The temporary that owns
    // it lives to the end of this statement, so the page may use the reference for as long as it
    // runs.
    runReceivedPage(page.console, *page.makeLine(page.settings));
    return MainNext::Redraw;
}

MainNext jobs(MainPage& page) {
    // When false comes back the jobs page drew nothing of its own but a message on this one; a
    // redraw would wipe that message out, so the answer is Stay.
    return runJobsPage(page.console, *page.makeLine(page.settings), page.settings.accessCode) ? MainNext::Redraw
                                                                                              : MainNext::Stay;
}

MainNext outbox(MainPage& page) {
    std::vector<std::string> chosen;
    // The page runs whether or not the caller can take a choice. With a choice and somewhere to
    // put it, the screen closes as for Q, so the edited settings are kept along with it.
    if (runOutboxPage(page.console, page.settings, *page.makeLine(page.settings), chosen) &&
        page.outboxToSend != nullptr) {
        *page.outboxToSend = std::move(chosen);
        return MainNext::Save;
    }
    return MainNext::Redraw;
}

MainNext journal(MainPage& page) {
    std::vector<Resend> chosen;
    // The same way out as for the outbox: a chosen resend closes the screen with Save.
    if (runJournalPage(page.console, page.settings, chosen) && page.resends != nullptr) {
        *page.resends = std::move(chosen);
        return MainNext::Save;
    }
    return MainNext::Redraw;
}

MainNext stations(MainPage& page) {
    runStationsPage(page.console, page.settings);
    return MainNext::Redraw;
}

MainNext inbox(MainPage& page) { return runInboxPage(page.console, page.settings) ? MainNext::Save : MainNext::Redraw; }

struct MainKey {
    char key;
    MainNext (*run)(MainPage& page);
};

constexpr MainKey kMainKeys[] = {
    {'Q', save},   {kEscKey, discard}, {'R', received}, {'S', jobs},
    {'O', outbox}, {'T', journal},     {'X', inbox},    {'W', stations},
};

// The next of a choice's values, the first after the last.
std::string nextChoice(const Setting& setting, const std::string& value) {
    // The choices end with a null pointer, which is why c[1] may be read after any value that is
    // not null. With the choices x and y, x gives y and y gives x.
    for (const char* const* c = setting.choices; *c != nullptr; ++c) {
        if (value == *c) return c[1] != nullptr ? c[1] : setting.choices[0];
    }
    // A value that is not among the choices, an empty one too, steps to the first.
    return setting.choices[0];
}

MainNext changeField(MainPage& page, const Field& field) {
    if (field.setting == nullptr) {
        page.settings.line = nextLine(page.settings.line).name;
        // The rows of the line's own settings change with it.
        return MainNext::Redraw;
    }
    if (const Setting& setting = *field.setting; setting.choices != nullptr) {
        setSettingValue(page.settings, setting, nextChoice(setting, settingValue(page.settings, setting)));
        drawValue(page, field);
        return MainNext::Stay;
    }
    editValue(page, field);
    drawValue(page, field);
    return MainNext::Stay;
}

}  // namespace

OptionsChoice runOptionsScreen(Console& console, FaxSettings& settings, const std::string& settingsFile,
                               const std::string& notice, std::vector<std::string>* outboxToSend,
                               const LineMaker* given, std::vector<Resend>* resends) {
    const LineMaker makeLine = given != nullptr ? *given : LineMaker(makeFaxLine);
    MainPage page{console, settings, settings, settingsFile, makeLine, outboxToSend, resends};
    draw(page);
    showMessage(console, notice);
    for (;;) {
        const char c = pageKey(console.waitKey());
        MainNext next = MainNext::Stay;
        const auto key =
            std::find_if(std::begin(kMainKeys), std::end(kMainKeys), [&](const MainKey& k) { return c == k.key; });
        const std::vector<Field> fields = fieldsOf(settings.line);
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return c == f.key; });
        if (c != 0 && key != std::end(kMainKeys)) {
            next = key->run(page);
        } else if (c != 0 && field != fields.end()) {
            next = changeField(page, *field);
        } else {
            console.beep();
        }
        if (next == MainNext::Save) return OptionsChoice::Save;
        if (next == MainNext::Discard) return OptionsChoice::Discard;
        if (next == MainNext::Redraw) draw(page);
    }
}

}  // namespace vestral::fax
