#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vestral;

namespace {

KeyPress ext(std::uint8_t scan) { return KeyPress::extended(scan); }
// The cast through uint8_t matters for codes above 127: where char is signed,
// static_cast<char>(130) is negative, and the cast brings it back to 130.
KeyPress chr(char c) { return KeyPress::character(static_cast<std::uint8_t>(c)); }

// The "0+" prefix keeps apart two keys that share a number: ext(71), Home, becomes "0+71", while
// the letter G becomes "71". An empty optional reads "nothing", so a missing key shows plainly in
// a failure message.
std::string describe(const std::optional<KeyPress>& k) {
    if (!k) return "nothing";
    return std::string(k->isExtended() ? "0+" : "") + std::to_string(k->code);
}

// All keys the bytes decode to, the Esc delay run out at the end.
std::vector<KeyPress> decodeAll(KeyDecoder& decoder, std::string_view bytes) {
    // The keys already complete are drained before expire, which then settles what is still held
    // back, such as a lone Esc; the second drain fetches what that released. Tests that reuse one
    // decoder for many rows rely on nothing being left over from the row before.
    decoder.feed(bytes);
    std::vector<KeyPress> keys;
    while (auto k = decoder.next()) keys.push_back(*k);
    decoder.expire();
    while (auto k = decoder.next()) keys.push_back(*k);
    return keys;
}

// One key press: the bytes a terminal sends for it and the single key they must decode to.
struct Row {
    const char* capability;  // the terminfo name the terminal gives the key; "" for none
    std::string bytes;
    KeyPress key;
};

// What each terminal type sends (its terminfo entry, infocmp -x), with the
// PC keyboard's codes: F1 to F10 59 to 68, F11 133, F12 134, Home 71, Up 72,
// PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83;
// Shift-F1 84, Ctrl-F1 94, Alt-F1 104; Ctrl-Left 115, Ctrl-Right 116,
// Ctrl-End 117, Ctrl-PgDn 118, Ctrl-Home 119, Ctrl-PgUp 132, Ctrl-Up 141,
// Ctrl-Del 147; Alt-Left 155; Shift-Tab 15.
const std::map<std::string, std::vector<Row>> kTerminals = {
    {"xterm-256color",
     {
         {"kf1", "\033OP", ext(59)},
         {"kf4", "\033OS", ext(62)},
         {"kf5", "\033[15~", ext(63)},
         {"kf10", "\033[21~", ext(68)},
         {"kf11", "\033[23~", ext(133)},
         {"kf12", "\033[24~", ext(134)},
         {"khome", "\033OH", ext(71)},
         {"kend", "\033OF", ext(79)},
         {"kpp", "\033[5~", ext(73)},
         {"knp", "\033[6~", ext(81)},
         {"kich1", "\033[2~", ext(82)},
         {"kdch1", "\033[3~", ext(83)},
         {"kcuu1", "\033OA", ext(72)},
         {"kcud1", "\033OB", ext(80)},
         {"kcub1", "\033OD", ext(75)},
         {"kcuf1", "\033OC", ext(77)},
         {"kcbt", "\033[Z", ext(15)},
         {"kent", "\033OM", chr(13)},
         {"kf13", "\033[1;2P", ext(84)},
         {"kf22", "\033[21;2~", ext(93)},
         {"kf25", "\033[1;5P", ext(94)},
         {"kf34", "\033[21;5~", ext(103)},
         {"kf49", "\033[1;3P", ext(104)},
         {"kf60", "\033[24;3~", ext(140)},
         {"kLFT5", "\033[1;5D", ext(115)},
         {"kRIT5", "\033[1;5C", ext(116)},
         {"kEND5", "\033[1;5F", ext(117)},
         {"kNXT5", "\033[6;5~", ext(118)},
         {"kHOM5", "\033[1;5H", ext(119)},
         {"kPRV5", "\033[5;5~", ext(132)},
         {"kUP5", "\033[1;5A", ext(141)},
         {"kDC5", "\033[3;5~", ext(147)},
         {"kLFT3", "\033[1;3D", ext(155)},
         // Shift and an arrow or Home: the PC gives the plain key's code.
         {"kUP", "\033[1;2A", ext(72)},
         {"kHOM", "\033[1;2H", ext(71)},
     }},
    {"tmux-256color",
     {
         {"kf1", "\033OP", ext(59)},
         {"kf10", "\033[21~", ext(68)},
         {"khome", "\033[1~", ext(71)},
         {"kend", "\033[4~", ext(79)},
         {"kpp", "\033[5~", ext(73)},
         {"knp", "\033[6~", ext(81)},
         {"kcuu1", "\033OA", ext(72)},
         {"kf13", "\033[1;2P", ext(84)},
         {"kf17", "\033[15;2~", ext(88)},
         {"kf25", "\033[1;5P", ext(94)},
         {"kLFT5", "\033[1;5D", ext(115)},
         {"kDC5", "\033[3;5~", ext(147)},
         {"kcbt", "\033[Z", ext(15)},
     }},
    {"screen",
     {
         {"kf1", "\033OP", ext(59)},
         {"kf5", "\033[15~", ext(63)},
         {"kf12", "\033[24~", ext(134)},
         {"khome", "\033[1~", ext(71)},
         {"kend", "\033[4~", ext(79)},
         {"kpp", "\033[5~", ext(73)},
         {"knp", "\033[6~", ext(81)},
         {"kcub1", "\033OD", ext(75)},
         {"kcbt", "\033[Z", ext(15)},
     }},
    {"linux",
     {
         {"kf1", "\033[[A", ext(59)},
         {"kf5", "\033[[E", ext(63)},
         {"kf6", "\033[17~", ext(64)},
         {"kf11", "\033[23~", ext(133)},
         {"khome", "\033[1~", ext(71)},
         {"kend", "\033[4~", ext(79)},
         {"kcuu1", "\033[A", ext(72)},
         {"kcub1", "\033[D", ext(75)},
         {"kdch1", "\033[3~", ext(83)},
         {"kcbt", "\033\t", ext(15)},
     }},
};

// Keys no terminfo entry names, the same under every terminal type.
const std::vector<Row> kCommon = {
    // The numeric keypad in application mode, read as NumLock on.
    {"", "\033Op", chr('0')},
    {"", "\033Oq", chr('1')},
    {"", "\033Os", chr('3')},
    {"", "\033Ou", chr('5')},
    {"", "\033Oy", chr('9')},
    {"", "\033OM", chr(13)},
    {"", "\033Oj", chr('*')},
    {"", "\033Ok", chr('+')},
    {"", "\033Om", chr('-')},
    {"", "\033On", chr('.')},
    {"", "\033Oo", chr('/')},
    // Alt and a letter or digit: the PC's Alt scan codes.
    {"", "\033q", ext(16)},
    {"", "\033Q", ext(16)},
    {"", "\033e", ext(18)},
    {"", "\033a", ext(30)},
    {"", "\033l", ext(38)},
    {"", "\033z", ext(44)},
    {"", "\033m", ext(50)},
    {"", "\0331", ext(120)},
    {"", "\0330", ext(129)},
    // Plain characters.
    {"", "a", chr('a')},
    {"", "\r", chr(13)},
    {"", "\n", chr(13)},
    {"", "\x7f", chr(8)},
    {"", "\b", chr(8)},
    {"", "\t", chr(9)},
    {"", "\x03", chr(3)},
    {"", "\xc3\xa9", chr(static_cast<char>(130))},  // e acute, code page 437's 130
    {"", "\xe2\x96\x93", chr(static_cast<char>(178))},
    // rxvt's and older forms of the modified keys.
    {"", "\033[5D", ext(115)},
    {"", "\033Od", ext(115)},
    {"", "\033O5C", ext(116)},
    {"", "\033[7^", ext(119)},
    {"", "\033[3^", ext(147)},
    {"", "\033[1;4P", ext(104)},
    // A sequence that names no PC key: extended, in no table.
    {"", "\033[99~", ext(key::kUnlisted)},
    {"", "\033[1;5X", ext(key::kUnlisted)},
};

// Builds the decoder's entries as a real terminal description would: the bytes come from the row,
// but the key comes from terminfoKeyNames, not from row.key. A wrong key in that name table
// therefore shows up as a mismatch in the test instead of being hidden by the expected value.
std::vector<KeySequence> terminfoFor(const std::vector<Row>& rows) {
    std::map<std::string, KeyPress> byName;
    for (const auto& [name, key] : terminfoKeyNames()) byName.emplace(name, key);
    std::vector<KeySequence> keys;
    for (const Row& row : rows) {
        // A row without a capability has no name to look up, so it gives no entry.
        if (*row.capability == '\0') continue;
        const auto it = byName.find(row.capability);
        if (it == byName.end()) {
            // ASSERT macros return without a value and cannot be used in a function that returns a
            // vector, so the failure is recorded and the row skipped; the other rows are still
            // tried.
            ADD_FAILURE() << row.capability << " is not asked of the terminal";
            continue;
        }
        keys.push_back({row.bytes, it->second});
    }
    return keys;
}

}  // namespace

// The common rows run after the terminal's own on the same decoder, which shows that the entries
// of one terminal type do not disturb the keypad, Alt and plain character keys.
TEST(KeyDecoderTest, EachTerminalTypesKeysGiveThePcCodes) {
    for (const auto& [term, rows] : kTerminals) {
        KeyDecoder decoder(terminfoFor(rows));
        std::vector<Row> all = rows;
        all.insert(all.end(), kCommon.begin(), kCommon.end());
        for (const Row& row : all) {
            const auto keys = decodeAll(decoder, row.bytes);
            // The size must be settled before keys[0] is read. It also catches a sequence that
            // falls apart into several keys, such as Esc followed by its letters.
            ASSERT_EQ(keys.size(), 1u) << term << " " << row.capability << " " << testing::PrintToString(row.bytes);
            EXPECT_EQ(describe(keys[0]), describe(row.key))
                << term << " " << row.capability << " " << testing::PrintToString(row.bytes);
        }
    }
}

TEST(KeyDecoderTest, WithoutTheTerminfoEntryTheSameKeysStillDecode) {
    // Only linux's Shift-Tab (ESC Tab, else Esc and Tab) needs its entry.
    KeyDecoder decoder;
    // One decoder without entries takes the sequences of all four types in turn, so different
    // spellings of a key must live side by side: Home is ESC O H for xterm-256color and ESC [ 1 ~
    // for the others, and both give 71.
    for (const auto& [term, rows] : kTerminals) {
        for (const Row& row : rows) {
            if (term == "linux" && std::string(row.capability) == "kcbt") {
                EXPECT_EQ(decodeAll(decoder, row.bytes), (std::vector<KeyPress>{chr(27), chr(9)}));
                continue;
            }
            const auto keys = decodeAll(decoder, row.bytes);
            ASSERT_EQ(keys.size(), 1u) << term << " " << row.capability;
            EXPECT_EQ(describe(keys[0]), describe(row.key)) << term << " " << row.capability;
        }
    }
}

TEST(KeyDecoderTest, AloneEscWaitsForTheDelayThenIsEsc) {
    KeyDecoder decoder;
    decoder.feed("\033");
    // A single ESC may still be the start of a sequence, so next holds it back, and holdsPartial
    // tells the caller that something is waiting. No clock runs here: calling expire stands for
    // the end of the delay.
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_TRUE(decoder.holdsPartial());
    decoder.expire();
    EXPECT_EQ(describe(decoder.next()), describe(chr(27)));
    EXPECT_FALSE(decoder.holdsPartial());
}

TEST(KeyDecoderTest, SequencesSplitAcrossReadsComeWhole) {
    KeyDecoder decoder;
    // next is asked before each piece is fed, so it sees first nothing, then ESC, ESC [, ESC [ 6
    // and ESC [ 6 ; 5. It must return nothing and keep what it holds; only the final ~ completes
    // Ctrl-PgDn, 118.
    for (std::string_view piece : {"\033", "[", "6", ";5", "~"}) {
        EXPECT_EQ(decoder.next(), std::nullopt);
        decoder.feed(piece);
    }
    EXPECT_EQ(describe(decoder.next()), describe(ext(118)));
    // The same holds for a UTF-8 character cut between reads: E2 95 94 is a double-line box
    // corner, 201 in code page 437, and comes out only with its third byte.
    decoder.feed("\xe2\x95");
    EXPECT_EQ(decoder.next(), std::nullopt);
    decoder.feed("\x94");
    EXPECT_EQ(describe(decoder.next()), describe(chr(static_cast<char>(201))));
}

TEST(KeyDecoderTest, ABurstDecodesInOrder) {
    KeyDecoder decoder;
    std::string burst;
    for (int i = 0; i < 200; ++i) burst += "\033[6~";
    // Five different kinds of key follow the 200 PgDn presses: a plain character, F1, the keypad's
    // 1, Alt-Q and Enter. That makes 205 keys, and the first 200 hold indices 0 to 199.
    burst += "x\033OP\033Oq\033q\r";
    const auto keys = decodeAll(decoder, burst);
    ASSERT_EQ(keys.size(), 205u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(keys[static_cast<std::size_t>(i)], ext(81));
    EXPECT_EQ(keys[200], chr('x'));
    EXPECT_EQ(keys[201], ext(59));
    EXPECT_EQ(keys[202], chr('1'));
    EXPECT_EQ(keys[203], ext(16));
    EXPECT_EQ(keys[204], chr(13));
}

TEST(KeyDecoderTest, EscBeforeAControlKeyOrAnotherSequenceIsEscAlone) {
    // The second member is the key expected after the Esc. ESC Tab gives two keys here because the
    // decoder has no terminfo entry for it. ESC 7F is Esc and Backspace too, although altKey by
    // itself gives scan code 14 for 7F.
    const std::pair<std::string, KeyPress> cases[] = {
        {"\033\033[A", ext(72)}, {"\033\r", chr(13)}, {"\033\x7f", chr(8)},
        {"\033\t", chr(9)},      {"\033 ", chr(' ')}, {"\033\xc3\xa9", chr(static_cast<char>(130))},
    };
    for (const auto& [bytes, second] : cases) {
        KeyDecoder decoder;
        EXPECT_EQ(decodeAll(decoder, bytes), (std::vector<KeyPress>{chr(27), second})) << testing::PrintToString(bytes);
    }
}

TEST(KeyDecoderTest, AnUnfinishedSequenceAtTheDelayIsAltOrDropped) {
    // An empty key list means that the bytes are swallowed without a trace, as with a sequence
    // that already has parameters or a UTF-8 character lacking its last byte.
    struct Case {
        std::string bytes;
        std::vector<KeyPress> keys;
    };
    const Case cases[] = {
        {"\033[", {ext(26)}},  // Alt-[
        {"\033O", {ext(24)}},  // Alt-O
        {"\033[1;", {}},
        {"\xe2\x95", {}},
        {"\033[1;5\rz", {chr(13), chr('z')}},  // broken off by a control code: the rest stands
    };
    for (const Case& c : cases) {
        // A fresh decoder for each case keeps a held partial of one from running into the bytes of
        // the next.
        KeyDecoder decoder;
        EXPECT_EQ(decodeAll(decoder, c.bytes), c.keys) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoderTest, OutsideUtf8HighBytesAreLatin1) {
    // The second argument turns UTF-8 off, so each high byte is a character of its own. In UTF-8,
    // E9 would open a three-byte character and B1 would continue it; here they are two keys,
    // translated to 130 and 241 in code page 437.
    KeyDecoder decoder({}, false);
    const auto keys = decodeAll(decoder, "\xe9\xb1");  // e acute, plus-minus
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], chr(static_cast<char>(130)));
    EXPECT_EQ(keys[1], chr(static_cast<char>(241)));
}

TEST(KeyDecoderTest, CharactersOutsideTheCodePageAreDropped) {
    KeyDecoder decoder;
    // The literal is split because a hex escape takes every hex digit that follows: "\xaca" would
    // be one oversized escape, not AC and the letter a. The b after FF needs the same split.
    EXPECT_EQ(decodeAll(decoder,
                        "\xe2\x82\xac"
                        "a"),
              std::vector<KeyPress>{chr('a')});  // the euro sign
    // FF cannot occur in UTF-8; it is dropped alone, and the character after it must survive.
    EXPECT_EQ(decodeAll(decoder,
                        "\xff"
                        "b"),
              std::vector<KeyPress>{chr('b')});
}

TEST(KeyDecoderTest, AltKeysOfThePcKeyboard) {
    const std::pair<char, std::uint8_t> cases[] = {
        {'q', 16}, {'w', 17},  {'p', 25},  {'s', 31},  {'k', 37},    {'x', 45},
        {'n', 49}, {'9', 128}, {'-', 130}, {'=', 131}, {'\x7f', 14}, {'\r', 28},
    };
    for (const auto& [c, scan] : cases) EXPECT_EQ(altKey(c), ext(scan)) << c;
    // A control character has no Alt code, and the answer is an empty optional, not the unlisted
    // key.
    EXPECT_EQ(altKey('\x01'), std::nullopt);
}

// The keypad's application codes as each terminal means them: xterm sends
// them for the digits (NumLock on), rxvt for the cursor block's keys
// (NumLock off), which are the PC's codes for the same keys.
TEST(KeyDecoderTest, TheKeypadsApplicationCodesAsEachTerminalMeansThem) {
    // The Enter, plus, minus, star and slash rows expect the same character in both columns; the
    // digits and the point differ.
    struct Case {
        const char* bytes;
        KeyPress xterm, rxvt;
    };
    const Case cases[] = {
        {"\033Ow", chr('7'), ext(71)},  // Home
        {"\033Ox", chr('8'), ext(72)},  // Up
        {"\033Oy", chr('9'), ext(73)},  // PgUp
        {"\033Ot", chr('4'), ext(75)},  // Left
        {"\033Ou", chr('5'), ext(76)},  // the centre
        {"\033Ov", chr('6'), ext(77)},  // Right
        {"\033Oq", chr('1'), ext(79)},  // End
        {"\033Or", chr('2'), ext(80)},  // Down
        {"\033Os", chr('3'), ext(81)},  // PgDn
        {"\033Op", chr('0'), ext(82)},  // Ins
        {"\033On", chr('.'), ext(83)},  // Del
        {"\033OM", chr(13), chr(13)},   // Enter
        {"\033Ok", chr('+'), chr('+')}, {"\033Om", chr('-'), chr('-')},
        {"\033Oj", chr('*'), chr('*')}, {"\033Oo", chr('/'), chr('/')},
    };
    for (const char* term : {"xterm-256color", "xterm", "screen", "tmux-256color", "rxvt-unicode-256color", "rxvt"}) {
        const ApplicationKeypad meaning = applicationKeypadOf(term);
        // The test's own rule for the expected column: any name beginning with rxvt, so
        // rxvt-unicode-256color counts as well. It is kept apart from applicationKeypadOf, whose
        // answer is under test.
        const bool rxvt = std::string_view(term).starts_with("rxvt");
        KeyDecoder decoder({}, true, meaning);
        for (const Case& c : cases) {
            const KeyPress want = rxvt ? c.rxvt : c.xterm;
            const std::vector<KeyPress> keys = decodeAll(decoder, c.bytes);
            // Adding 1 skips the ESC, so the message shows readable text such as Ow and sends no
            // control code to the screen.
            ASSERT_EQ(keys.size(), 1u) << term << " " << c.bytes + 1;
            EXPECT_EQ(describe(keys[0]), describe(want)) << term << " " << c.bytes + 1;
        }
    }
}

// Sequences that are no keys, between two typed letters: read whole and
// dropped, whether they come in one read or byte by byte, so nothing of
// theirs is typed into a prompt or taken as a command.
TEST(KeyDecoderTest, MouseReportsPasteMarkersAndFocusAreNoKeys) {
    const std::pair<const char*, std::string> cases[] = {
        // A click at column 49 of row 10 (Q: 32 + 49, *: 32 + 10), pressed
        // and let go; column 37 is E (Edit).
        {"X10 press", "\033[M Q*"},
        {"X10 release", "\033[M#Q*"},
        {"X10 at column 37", "\033[M E*"},
        {"X10 past column 95, one byte", "\033[M \xe8*"},
        {"X10 in UTF-8 (1005) past column 95", "\033[M \xc3\xa8*"},
        {"SGR press", "\033[<0;49;10M"},
        {"SGR release", "\033[<0;49;10m"},
        {"SGR wheel", "\033[<65;200;40M"},
        {"urxvt (1015)", "\033[32;49;10M"},
        {"paste start", "\033[200~"},
        {"paste end", "\033[201~"},
        {"focus in", "\033[I"},
        {"focus out", "\033[O"},
        {"a device attribute answer", "\033[?64;1;2c"},
    };
    for (const auto& [what, bytes] : cases) {
        const std::vector<KeyPress> typed = {chr('a'), chr('b')};
        KeyDecoder whole;
        EXPECT_EQ(decodeAll(whole, "a" + bytes + "b"), typed) << what << " in one read";
        KeyDecoder pieces;
        std::vector<KeyPress> keys;
        for (const char c : "a" + bytes + "b") {
            pieces.feed(std::string_view(&c, 1));
            while (auto k = pieces.next()) keys.push_back(*k);
        }
        pieces.expire();
        while (auto k = pieces.next()) keys.push_back(*k);
        EXPECT_EQ(keys, typed) << what << " byte by byte";
    }
    // A paste in brackets: the text stays, the markers go.
    KeyDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, "\033[200~e7\r\033[201~"), (std::vector<KeyPress>{chr('e'), chr('7'), chr(13)}));
}

// A long paste read in pieces, sequences cut at the pieces' ends: every key
// in order, as the same bytes in one read give them.
TEST(KeyDecoderTest, ALongPasteInPiecesComesWholeAndInOrder) {
    std::string paste;
    std::vector<KeyPress> expected;
    for (int i = 0; i < 3000; ++i) {
        paste += "ab\033[6~\xc3\xa9\033[M Q*";
        expected.insert(expected.end(), {chr('a'), chr('b'), ext(81), chr(static_cast<char>(130))});
    }
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{4096}, std::size_t{7}}) {
        KeyDecoder decoder;
        std::vector<KeyPress> keys;
        for (std::size_t at = 0; at < paste.size(); at += piece) {
            decoder.feed(std::string_view(paste).substr(at, piece));
            while (auto k = decoder.next()) keys.push_back(*k);
        }
        EXPECT_FALSE(decoder.holdsPartial()) << piece;
        EXPECT_EQ(keys, expected) << "pieces of " << piece;
    }
}
