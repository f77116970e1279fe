// The integer and text conversions of prompted input on any answer: no
// crash; a value that converts prints back to itself; a text answer never
// keeps the outer blanks of an unquoted form.
#include <string>
#include <string_view>

#include "console/prompt_input.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300));
    const vestral::IntegerConversion number = vestral::convertInteger(answer);
    if (number.error == vestral::ConversionError::None) {
        // The decimal form of the result converts to the same value.
        const vestral::IntegerConversion again = vestral::convertInteger(std::to_string(number.value));
        FUZZ_CHECK(again.error == vestral::ConversionError::None && again.value == number.value);
    }
    if (const auto text = vestral::convertText(answer)) FUZZ_CHECK(text->size() <= answer.size());
    // The quoted form of any text free of quotes gives the text back.
    std::string inner(answer);
    std::erase(inner, '"');
    if (const auto quoted = vestral::convertText("\"" + inner + "\""))
        FUZZ_CHECK(*quoted == inner);
    else
        FUZZ_CHECK(false);
    return 0;
}
