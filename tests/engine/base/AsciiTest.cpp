#include <gtest/gtest.h>

#include "engine/base/Ascii.h"

using Engine::Ascii;

TEST(Ascii, LowerCasesAsciiLettersOnly) {
    // "Ä" and "É" are two UTF-8 bytes each; their bytes keep their values.
    EXPECT_EQ(Ascii::ToLower("UI/Main-Ä_É@[Z]"), "ui/main-Ä_É@[z]");
    EXPECT_EQ(Ascii::ToLower(""), "");
    static_assert(Ascii::ToLower('Q') == 'q' && Ascii::ToLower('q') == 'q' && Ascii::ToLower('@') == '@');
}

TEST(Ascii, ComparesIgnoringAsciiCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Content-Type", "content-TYPE", true},
        {"", "", true},
        {"a", "ab", false},
        {"Ä", "ä", false},   // not an ASCII letter: no folding
        {"[", "{", false},   // 0x5B and 0x7B differ only in the case bit, and are no letters
        {"@", "`", false},
        {"Z", "z", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ascii::EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(Ascii::EqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}
