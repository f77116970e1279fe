/*
 * Checks mergeSettings field by field against a table of cases. A row holds the settings as
 * opened, as edited by this copy and as another copy left them on disk, plus the expected merge.
 * Going by the rows, a field this copy changed keeps its edited value, and a field it left alone
 * takes the value on disk.
 */
#include "storage/shared_settings.hpp"

#include <gtest/gtest.h>

using namespace vestral;

namespace {
// Text and number are set separately, so a row can pair "2.5" with 2 and show that the merge
// carries the two together.
Settings settings(const char* directory, const char* editor, const char* location, std::int16_t number) {
    Settings s;
    s.documentDirectory = directory;
    s.editorName = editor;
    s.currentLocationText = location;
    s.currentLocation = number;
    return s;
}
}  // namespace

TEST(SharedSettingsTest, OwnChangesWinAndTheRestComesFromTheFile) {
    struct Case {
        const char* what;
        Settings opened, edited, onDisk, expected;
    };
    // Rows differ from this in one or two fields, so a difference from it marks who made the
    // change.
    const Settings base = settings("/docs", "vi", "1", 1);
    const Case cases[] = {
        {"nothing changed anywhere", base, base, base, base},
        {"another copy changed the directory, this one nothing", base, base, settings("/srv", "vi", "1", 1),
         settings("/srv", "vi", "1", 1)},
        {"this copy changed the editor, another the directory", base, settings("/docs", "nano", "1", 1),
         settings("/srv", "vi", "1", 1), settings("/srv", "nano", "1", 1)},
        {"another copy changed the editor, this one the directory", base, settings("/srv", "vi", "1", 1),
         settings("/docs", "nano", "1", 1), settings("/srv", "nano", "1", 1)},
        {"both changed the location: this copy's is the later", base, settings("/docs", "vi", "7", 7),
         settings("/docs", "vi", "3", 3), settings("/docs", "vi", "7", 7)},
        {"the other copy's location text keeps its own number", base, base, settings("/docs", "vi", "2.5", 2),
         settings("/docs", "vi", "2.5", 2)},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the EXPECT checks go on to the later rows.
        SCOPED_TRACE(c.what);
        const Settings merged = mergeSettings(c.opened, c.edited, c.onDisk);
        EXPECT_EQ(merged.documentDirectory, c.expected.documentDirectory);
        EXPECT_EQ(merged.editorName, c.expected.editorName);
        EXPECT_EQ(merged.currentLocationText, c.expected.currentLocationText);
        EXPECT_EQ(merged.currentLocation, c.expected.currentLocation);
    }
}
