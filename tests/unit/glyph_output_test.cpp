#include <gtest/gtest.h>

#include "common/box_chars.hpp"
#include "common/cp437.hpp"

using namespace vestral;

TEST(GlyphOutputTest, TheLocaleDecidesHowGlyphsAreSent) {
    struct Case {
        const char* ctype;
        const char* codeset;
        GlyphOutput output;
    };
    // C and POSIX share a codeset and may switch to UTF-8; a locale naming another 8-bit codeset
    // gets ASCII instead.
    const Case cases[] = {
        {"C.UTF-8", "UTF-8", GlyphOutput::Utf8},
        {"en_US.UTF-8", "UTF-8", GlyphOutput::Utf8},
        {"C", "ANSI_X3.4-1968", GlyphOutput::SwitchToUtf8},
        {"POSIX", "ANSI_X3.4-1968", GlyphOutput::SwitchToUtf8},
        {"en_US.ISO-8859-1", "ISO-8859-1", GlyphOutput::Ascii},
        {"de_DE@euro", "ISO-8859-15", GlyphOutput::Ascii},
        {"ru_RU.KOI8-R", "KOI8-R", GlyphOutput::Ascii},
    };
    for (const Case& c : cases) EXPECT_EQ(glyphOutputFor(c.ctype, c.codeset), c.output) << c.ctype;
}

TEST(GlyphOutputTest, PlainAsciiGlyphsForTheFrameAndTheShadedBlock) {
    const std::pair<char, char> cases[] = {
        {box::kTopLeft, '+'},
        {box::kTopRight, '+'},
        {box::kBottomLeft, '+'},
        {box::kBottomRight, '+'},
        {box::kLeftTee, '+'},
        {box::kRightTee, '+'},
        {box::kHorizontal, '='},
        {box::kVertical, '|'},
        {box::kShadedBlock, '#'},
        {'A', 'A'},
        {'~', '~'},
        {static_cast<char>(130), '?'},
    };
    // Where char is signed, 130 is stored as -126; the cast brings back 130 before the lookup.
    for (const auto& [code, glyph] : cases) EXPECT_EQ(asciiGlyph(static_cast<std::uint8_t>(code)), glyph);
}
