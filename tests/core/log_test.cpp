/*
 * Runs a table of raw strings through Printable and compares each result exactly, covering
 * escapes, valid UTF-8 and the length limit.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace ds::test {
namespace {

TEST(Printable, EscapesControlsAndBrokenBytesKeepsTextAndCutsVisibly) {
    // The limit is in bytes: "ab運転" has 8, so a max of 4 lands inside 運, the cut backs up to 2 and
    // 6 are reported.
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // Splitting the literal after \x9b stops the hex escape from swallowing the digits 31; the
    // explicit length 6 keeps the text after the NUL.
    const Case cases[] = {
        {"Zoë 運転 🚗", 100, "Zoë 運転 🚗"},
        {"clear\x1b[2Jscreen", 100, "clear\\x1b[2Jscreen"},
        {"two\nlines\ttab\rcr", 100, "two\\x0alines\\x09tab\\x0dcr"},
        {"del\x7f", 100, "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         100, "c1 \\xc2\\x9b31m"},  // CSI as U+009B
        {"lone \x9b byte, cut \xe2\x82", 100, "lone \\x9b byte, cut \\xe2\\x82"},
        {std::string("nul\0in", 6), 100, "nul\\x00in"},
        {"abcdefghij", 4, "abcd\u2026[+6 bytes]"},
        {"ab運転", 4, "ab\u2026[+6 bytes]"},  // never cuts inside a character
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace ds::test
