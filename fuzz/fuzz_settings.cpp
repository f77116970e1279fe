// The settings reader on any bytes: it either fills the three texts or
// reports error 62; whatever it reads, writing it back and reading that
// again gives the same settings (what VESTRAL.CFG always holds).
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "fuzz_check.hpp"
#include "storage/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vestral::Settings settings;
    try {
        vestral::parseSettings(bytes, settings);
    } catch (const vestral::RunTimeError& e) {
        FUZZ_CHECK(e.number() == 62);
        return 0;
    }
    FUZZ_CHECK(settings.currentLocation == vestral::locationFromText(settings.currentLocationText) ||
               settings.currentLocationText.empty());
    const std::string written = vestral::formatSettings(settings);
    vestral::Settings again;
    vestral::parseSettings(written, again);
    FUZZ_CHECK(vestral::formatSettings(again) == written);
    auto withoutQuotes = [](std::string text) {
        std::erase(text, '"');
        return text;
    };
    FUZZ_CHECK(again.documentDirectory == withoutQuotes(settings.documentDirectory));
    FUZZ_CHECK(again.editorName == withoutQuotes(settings.editorName));
    FUZZ_CHECK(again.currentLocationText == withoutQuotes(settings.currentLocationText));
    return 0;
}
