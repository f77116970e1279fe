/*
 * Merges three ways by plain comparison: starting from a copy of onDisk, it overwrites a value
 * only where edited differs from opened.
 */
#include "storage/shared_settings.hpp"

namespace vestral {

Settings mergeSettings(const Settings& opened, const Settings& edited, const Settings& onDisk) {
    Settings merged = onDisk;
    if (edited.documentDirectory != opened.documentDirectory) merged.documentDirectory = edited.documentDirectory;
    if (edited.editorName != opened.editorName) merged.editorName = edited.editorName;
    // The number follows its text wherever the text came from.
    if (edited.currentLocationText != opened.currentLocationText) {
        merged.currentLocationText = edited.currentLocationText;
        // A change to the number alone, with equal texts, is not carried over.
        merged.currentLocation = edited.currentLocation;
    }
    return merged;
}

}  // namespace vestral
