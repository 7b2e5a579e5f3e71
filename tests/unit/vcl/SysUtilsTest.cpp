// Integer text, hexadecimal text, trimming and comparing without case, with the exact rules the program's
// readouts, editors and settings rely on.
#include <gtest/gtest.h>

#include <optional>

#include "SysUtils.h"

namespace {

// These tests pin down the conversions between text and integers, trimming, UTF-8 cutting and
// case-blind comparison by calling each function with literal input and comparing the exact
// result. Most accepted and refused inputs stand in tables that a loop runs through, with the text
// printed on failure so that the row can be found. The tests share no state and can run in any
// order.
TEST(StrToInt, AcceptsDecimalAndPrefixedHexadecimalTextAndNothingElse)
{
    struct Case {
        const char* text;
        std::optional<int> value;  // nullopt: an error
    };
    // Hexadecimal text of up to eight digits is taken as a 32-bit pattern, so "$FFFFFFFF" gives
    // -1, while decimal text must fit the signed range. Nine digits are refused by their number,
    // even where the value, as in "$0000000FF", would fit. The LL lets the lowest int be written
    // as a negated 64-bit literal.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"   12", 12},             // leading blanks are skipped
        {"2147483647", 2147483647},
        {"-2147483648", int(-2147483648LL)},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$FF", 255},
        {"$ff", 255},
        {"xFF", 255},
        {"XfF", 255},
        {"0xFF", 255},
        {"0X10", 16},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", int(-2147483648LL)},
        {"$FFFFFFFF", -1},
        {"$0000000FF", std::nullopt},  // nine digits
        {"$123456789", std::nullopt},
        {"$", std::nullopt},
        {"$$1", std::nullopt},
        {"0x", std::nullopt},
        {"$-1", std::nullopt},
        {"-$10", std::nullopt},
        {"$0x10", std::nullopt},
        {"$1 2", std::nullopt},
        {"12 ", std::nullopt},          // nothing may follow
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"red", std::nullopt},
        {"seven", std::nullopt},
        {"12a", std::nullopt},
        {"$G1", std::nullopt},
        {"\t5", std::nullopt},          // only blanks are skipped
    };
    for (const Case& c : cases) {
        // No row expects 12345, so a call that reports success without storing a value fails the
        // comparison below.
        int v = 12345;
        const bool ok = TryStrToInt(c.text, v);
        EXPECT_EQ(ok, c.value.has_value()) << '"' << c.text << '"';
        if (c.value) {
            EXPECT_EQ(v, *c.value) << c.text;
            EXPECT_EQ(StrToInt(c.text), *c.value) << c.text;
        } else {
            EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
            // The default -7 is no row's value either, so it can only come from the fallback.
            EXPECT_EQ(StrToIntDef(c.text, -7), -7) << c.text;
        }
    }
}

TEST(StrToInt, ErrorNamesTheWholeTextInQuotes)
{
    // The length 5 keeps the bytes after the NUL; built from the bare literal, the string would
    // end at "Bl".
    const struct {
        std::string text, message;
    } cases[] = {
        {"Blau", "'Blau' ist kein gültiger Integerwert"},
        {" $1 2", "' $1 2' ist kein gültiger Integerwert"},
        // A NUL would end the message; it shows as a mark, and the rest follows.
        {std::string("Bl\0au", 5), "'Bl\u2400au' ist kein gültiger Integerwert"},
    };
    for (const auto& c : cases) {
        try {
            StrToInt(c.text);
            // Reached only when nothing was thrown; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
}

// The second argument is a minimum, not a width: 0x1234567 with 6 keeps its seven digits, and -1
// gives all eight of its 32-bit pattern.
TEST(IntToHex, UpperCaseWithAMinimumOfDigits)
{
    EXPECT_EQ(IntToHex(0, 2), "00");
    EXPECT_EQ(IntToHex(10, 2), "0A");
    EXPECT_EQ(IntToHex(255, 2), "FF");
    EXPECT_EQ(IntToHex(0x0080FF, 6), "0080FF");
    EXPECT_EQ(IntToHex(0x1234567, 6), "1234567");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds)
{
    // The bytes of "äö" lie above 0x7F and are negative as signed char, so a plain signed
    // comparison with the blank would strip them as well.
    EXPECT_EQ(Trim("  7f  "), "7f");
    EXPECT_EQ(Trim("\t\r\n ff \x01"), "ff");
    EXPECT_EQ(Trim("1 2"), "1 2");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("äö "), "äö");
}

TEST(Utf8, CountsAndCutsCharactersNotBytes)
{
    // 15 characters before the "$" and 7 from it on make 22, though each "ß" takes two bytes. A
    // count beyond the length yields the whole text from Utf8Right and nothing from Utf8DropRight.
    EXPECT_EQ(Utf8Length("Weißer als weiß$FFFFFF"), 22);
    EXPECT_EQ(Utf8Right("Weißer als weiß$FFFFFF", 7), "$FFFFFF");
    EXPECT_EQ(Utf8DropRight("Weißer als weiß$FFFFFF", 7), "Weißer als weiß");
    EXPECT_EQ(Utf8Right("äöüß", 2), "üß");
    EXPECT_EQ(Utf8Right("$FF", 7), "$FF");
    EXPECT_EQ(Utf8DropRight("$FF", 7), "");
}

// Names in settings files compare so; the letters of German words and of the program's
// keys must match whatever case they were typed in, and nothing else may.
TEST(AnsiSameText, IgnoresCaseAndNothingElse)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } table[] = {
        {"ZO", "zo", true},         {"Zoom", "zOOM", true},     {"Äpfel", "äPFEL", true},
        {"weiß", "WEIß", true},     {"Größe", "GRÖßE", true},   {"", "", true},
        {"a", "ä", false},          {"Größe", "Grösse", false}, {"ab", "abc", false},
        {"LI", "L I", false},       {"", " ", false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(AnsiSameText(row.a, row.b), row.same) << row.a << " / " << row.b;
        // The swapped call catches a comparison that stops at the end of one argument, as "ab"
        // against "abc" could.
        EXPECT_EQ(AnsiSameText(row.b, row.a), row.same) << row.b << " / " << row.a;
    }
}

}  // namespace
