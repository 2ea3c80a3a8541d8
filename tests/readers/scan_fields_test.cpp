/*
 * Holds the quick scanners to the general code whose results they must match: ScanNumber,
 * ScanTimeFields and ScanAttributePair to std::sscanf, and LineTags to FindTag. For the three
 * scanners a helper runs one text through both and compares whether it was read and, if so, the
 * values. Their tests feed it awkward texts picked by hand, then texts put together at random from
 * likely parts. Each test seeds its own generator with a fixed number, so its texts do not depend
 * on which other tests run. A mismatch ends only that call of the helper, and the loop goes on to
 * the next text.
 */
#include "readers/line_tag_scanner.h"
#include "readers/scan_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace drovik {
namespace {

// Texts the quick paths must hand to the C library or read as it does:
// signs, blanks, exponents of every form, hexadecimal, inf and nan, digits
// past a double's range and precision, and the empty text.
const char* const awkwardNumbers[] = {
    "", "-", "+", ".", "-.", "+1.5", "-1.5", " 1.5", "\t2", "\n3", "1.5 ", "1e5", "1E-3", "1e",
    "1e+", "1e-", "2.5e+2x", "1.e3", ".5", "-.5", "5.", "-5.", "-0", "0", "-0.0", "00012.5000",
    "0x1p3", "0X1A", "0x", "0x.8", "inf", "-inf", "INF", "infinity", "nan", "-nan", "NaN(123)",
    "nanx", "1.2.3", "1..2", "12,5", "1_000", "--1", "-+1", "1-", "0.1\"", "51.5000000</ele>",
    "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "2.2250738585072014e-308",
    "4.9e-324", "1e-400", "0.30000000000000004", "9007199254740993", "123456789012345678901234567890",
    "0.000000000000000000000000000000000000000000000000000001",
    // Fifteen digits, the most one division reads exactly, and sixteen.
    "999999999999999", "-99999999.9999999", ".000000000000001", "89255.9999999999",
    "9999999999999999", "0.000000000000001", "-1234567890.123456", "51.49997130000000",
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587"
    "207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711"
    "531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093"
    "0428",
};

// Values are compared by their bits because `==` takes -0.0 for 0.0 and never finds two NaNs
// equal, and both "-0" and "nan" are among the texts.
std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// The C library's answer is worked out afresh for each text, so no expected numbers are written
// down. A text it does not read must be refused by ScanNumber as well, and the variables are then
// not compared.
void ExpectNumberAsScanf(const std::string& text)
{
    double expected = -12345.0;
    double quick = -12345.0;
    const bool expectedRead = std::sscanf(text.c_str(), "%lf", &expected) == 1;
    const bool quickRead = ScanNumber(text.c_str(), quick);
    ASSERT_EQ(quickRead, expectedRead) << "\"" << text << "\"";
    if (expectedRead) {
        ASSERT_EQ(Bits(quick), Bits(expected)) << "\"" << text << "\"";
    }
}

// Gives 1 to `most` digits, leading zeros included, so "007" can come out. `most` must not be
// zero, as it divides.
std::string RandomDigits(std::mt19937_64& random, std::size_t most)
{
    std::string digits;
    const std::size_t count = 1 + random() % most;
    for (std::size_t i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + random() % 10);
    }
    return digits;
}

// A number as devices write them, or one with a twist: a sign, no digits
// before or after the point, a long tail, and what follows it in a line.
std::string RandomNumberText(std::mt19937_64& random)
{
    static const char* const tails[] = {"", "</ele>", "\"", " ", "e", "E5", "x", ".", "<", "Z"};
    std::string text;
    // Three of the eight cases put a sign or a blank in front, and the other five leave the number
    // bare.
    switch (random() % 8) {
    case 0: text += '-'; break;
    case 1: text += '+'; break;
    case 2: text += ' '; break;
    default: break;
    }
    // One text in ten gets no digits before the point. A quarter of the rest draw from up to 30
    // digits, more than a double can keep.
    if (random() % 10 != 0) {
        text += RandomDigits(random, random() % 4 == 0 ? 30 : 4);
    }
    if (random() % 4 != 0) {
        text += '.';
        if (random() % 10 != 0) {
            text += RandomDigits(random, random() % 4 == 0 ? 40 : 8);
        }
    }
    // The parts "-", "51", ".", "5" and "</ele>" make "-51.5</ele>". When every part is left out
    // the text is empty.
    text += tails[random() % std::size(tails)];
    return text;
}

TEST(ScanNumber, ReadsEveryTextAsScanfDoes)
{
    for (const char* text : awkwardNumbers) {
        ExpectNumberAsScanf(text);
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 300000; ++i) {
        ExpectNumberAsScanf(RandomNumberText(random));
    }
}

// Six converted fields count as a read whatever follows them, since sscanf returns the number of
// conversions and does not tell whether the closing Z matched. So "2012-04-03T00:00:00.123+02:00"
// is read with 0 seconds, and ScanTimeFields must take it too.
void ExpectTimeAsScanf(const std::string& text)
{
    long expected[6] = {-1, -1, -1, -1, -1, -1};
    long quick[6] = {-1, -1, -1, -1, -1, -1};
    // `%ld` skips blanks and takes a sign, so "2012--4-03T00:00:00Z" gives a month of -4: the
    // first dash is the separator, the second belongs to the number.
    const bool expectedRead = std::sscanf(text.c_str(), "%ld-%ld-%ldT%ld:%ld:%ldZ", &expected[0],
                                          &expected[1], &expected[2], &expected[3], &expected[4],
                                          &expected[5])
        == 6;
    const bool quickRead = ScanTimeFields(text.c_str(), quick);
    ASSERT_EQ(quickRead, expectedRead) << "\"" << text << "\"";
    if (expectedRead) {
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(quick[i], expected[i]) << "\"" << text << "\" field " << i;
        }
    }
}

TEST(ScanTimeFields, ReadsEveryTextAsScanfDoes)
{
    const char* const awkward[] = {
        "2012-04-03T00:00:00Z", "2012-04-03T00:00:00", "2012-04-03T00:00:00.123+02:00",
        "2012-4-3T0:0:0Z", "+2012-04-03T00:00:00Z", " 2012-04-03T00:00:00Z",
        "2012- 04-03T00:00:00Z", "2012-+04-03T00:00:00Z", "2012--4-03T00:00:00Z",
        "2012-04-03 00:00:00Z", "2012-04-03t00:00:00Z", "2012-04-03T00:00", "2012-04-03T00:00:",
        "99999999999999999999-04-03T00:00:00Z", "2012-04-03T00:00:99999999999999999999",
        "0000000000000000002012-04-03T00:00:00Z", "0x7DC-04-03T00:00:00Z", "", "T", "2012",
    };
    for (const char* text : awkward) {
        ExpectTimeAsScanf(text);
    }
    std::mt19937_64 random(11);
    static const char separators[] = "--T::Z";
    static const char others[] = " +-T:Zt.0";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        for (int field = 0; field < 6; ++field) {
            // A stray character comes before or after a field about once in forty, and a separator
            // is dropped about once in sixty, which leaves about two texts in three untouched.
            if (random() % 40 == 0) {
                text += others[random() % (sizeof others - 1)];
            }
            text += RandomDigits(random, random() % 30 == 0 ? 24 : 4);
            if (random() % 40 == 0) {
                text += others[random() % (sizeof others - 1)];
            } else if (random() % 60 != 0) {
                text += separators[field];
            }
        }
        ExpectTimeAsScanf(text);
    }
}

void ExpectPairAsScanf(const std::string& text)
{
    // Each text is tried in both orders, so one with `lat` first also goes to a scan that expects
    // `lon` first and must be refused there if sscanf refuses it.
    for (const bool latitudeFirst : {true, false}) {
        const char* first = latitudeFirst ? "lat" : "lon";
        const char* second = latitudeFirst ? "lon" : "lat";
        // With `lat` first this is `lat="%lf" lon="%lf"`. The blank matches any run of white
        // space, even none, so `lat="51.5"lon="-0.1"` is read. The last quote does not change the
        // count, so a pair that lacks it is read as well.
        const std::string format = std::string(first) + "=\"%lf\" " + second + "=\"%lf\"";
        double expected[2] = {-1, -1};
        double quick[2] = {-1, -1};
        const bool expectedRead =
            std::sscanf(text.c_str(), format.c_str(), &expected[0], &expected[1]) == 2;
        const bool quickRead = ScanAttributePair(text.c_str(), first, second, quick[0], quick[1]);
        ASSERT_EQ(quickRead, expectedRead) << "\"" << text << "\" " << first;
        if (expectedRead) {
            ASSERT_EQ(Bits(quick[0]), Bits(expected[0])) << "\"" << text << "\"";
            ASSERT_EQ(Bits(quick[1]), Bits(expected[1])) << "\"" << text << "\"";
        }
    }
}

TEST(ScanAttributePair, ReadsEveryTextAsScanfDoes)
{
    const char* const awkward[] = {
        "lat=\"51.5\" lon=\"-0.1\"", "lon=\"-0.1\" lat=\"51.5\"", "lat=\"51.5\"lon=\"-0.1\"",
        "lat=\"51.5\" \t\r\n lon=\"-0.1\"", "lat=\" 51.5\" lon=\"-0.1\"", "lat=\"51.5\" lon=\" -0.1\"",
        "lat=\"1e2\" lon=\"3\"", "lat=\"51.5\" lon=\"1e2\"", "LAT=\"51.5\" lon=\"-0.1\"",
        "lat='51.5' lon='-0.1'", "lat=\"51.5 lon=\"-0.1\"", "lat=\"51.5\" lon=\"-0.1",
        "lat=\"51.5\" lon=\"\"", "lat=\"\" lon=\"1\"", "lat=\"51.5\"", "lat=\"nan\" lon=\"inf\"",
        "lat = \"51.5\" lon=\"-0.1\"", "lat=\"+51.5\" lon=\"+0.1\"", "", "lat", "lat=\"",
    };
    for (const char* text : awkward) {
        ExpectPairAsScanf(text);
    }
    std::mt19937_64 random(13);
    // An "x" between the two attributes stops sscanf before the second number, so refusals are
    // drawn as well as reads.
    static const char* const blanks[] = {" ", "", "  ", "\t", "\n ", "x"};
    for (int i = 0; i < 100000; ++i) {
        const bool swap = random() % 2 == 0;
        std::string text = swap ? "lon=\"" : "lat=\"";
        text += RandomNumberText(random);
        text += '"';
        text += blanks[random() % std::size(blanks)];
        text += swap ? "lat=\"" : "lon=\"";
        text += RandomNumberText(random);
        if (random() % 2 == 0) {
            text += '"';
        }
        ExpectPairAsScanf(text);
    }
}

TEST(LineTags, FindsWhatFindTagFinds)
{
    const char* const tags[] = {"<trkpt ", "</trkpt>", "<ele>", "</ele>", "<time>", "<?xml ",
                                "<gpx ", "<Trackpoint>", "</Trackpoint>", "<TrainingCenterDatabase ",
                                "<a", "<", "<LatitudeDegrees>", "<Lap "};
    std::mt19937_64 random(17);
    // Made of angle brackets and letters from the tags, so that beginnings of tags and near misses
    // come up often without being planted.
    static const char alphabet[] = "<</>> ?xmlgpxTRKPTtrkptEleTimeAaLapDegrees\t";
    for (int i = 0; i < 100000; ++i) {
        std::string line;
        const std::size_t length = random() % (random() % 20 == 0 ? 300 : 40);
        for (std::size_t k = 0; k < length; ++k) {
            line += alphabet[random() % (sizeof alphabet - 1)];
        }
        if (random() % 3 == 0) {
            const char* tag = tags[random() % std::size(tags)];
            line.insert(random() % (line.size() + 1), tag);
        }
        const LineTags index(line);
        for (const char* tag : tags) {
            const TagMatch expected = FindTag(line, tag);
            const TagText text = TagText::Runtime(tag);
            const TagMatch found = index.Find(text);
            ASSERT_EQ(found.found, expected.found) << "\"" << line << "\" " << tag;
            ASSERT_EQ(index.Has(text), expected.found) << "\"" << line << "\" " << tag;
            // `before` and `after` are compared only for a match. These asserts stand in the test
            // body itself, so the first mismatch ends the whole test.
            if (expected.found) {
                ASSERT_EQ(found.before, expected.before) << "\"" << line << "\" " << tag;
                ASSERT_EQ(found.after, expected.after) << "\"" << line << "\" " << tag;
            }
        }
    }
}

} // namespace
} // namespace drovik
