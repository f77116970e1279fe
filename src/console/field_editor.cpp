#include "console/field_editor.hpp"

namespace vestral {

void editField(Console& console, int row, int column, bool, std::string& text, int, std::string_view) {
    console.placeCursor(row, column);
    console.printText(text, true);
    while (!console.waitKey().isCharacter(13)) {
    }
}

}  // namespace vestral
