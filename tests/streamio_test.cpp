// SPDX-License-Identifier: MIT
#include "test_util.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Fixes the text format of vectors, matrices and spins: how numbers are written to a stream, how
// each one is read back, and what is left in the value and in the stream when reading fails. This
// helper gives the text for a vector under default stream settings; other tests set up their own
// streams to vary flags, exceptions or the locale. The reading tests start from known values, so
// that a component which was not stored can be told from one that was. The locale test changes a
// setting of the whole process and puts it back to "C" before it checks its result.
std::string written(const cVector3& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(StreamTest, WritesTheNumbersAlone) {
    EXPECT_EQ(written(cVector3(0.5f, -1, 2.25f)), "0.5 -1 2.25");
    // Six significant digits are written, so 123456789 is rounded to 1.23457e+08.
    EXPECT_EQ(written(cVector3(1e-5f, 123456789.0f, 0)), "1e-05 1.23457e+08 0");

    std::ostringstream spin;
    spin << cSpin(0.5f, cVector3(0, 0, 1));
    // A spin is written as its angle, the three axis components and then its dimension.
    EXPECT_EQ(spin.str(), "0.5 0 0 1 3");

    std::ostringstream matrix;
    // The offsets 1, 2 and 3 come out as the fourth, eighth and twelfth numbers, which tells row
    // order from column order.
    matrix << translation(cVector3(1, 2, 3));
    EXPECT_EQ(matrix.str(), "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1") << "row by row";
}

TEST(StreamTest, PrecisionIsCappedAtSixAndWidthAppliesToTheFirstNumber) {
    std::ostringstream os;
    os.precision(10);
    os << cVector3(1.0f / 3, 2.0f / 3, 0);
    EXPECT_EQ(os.str(), "0.333333 0.666667 0");
    EXPECT_EQ(os.precision(), 10) << "the stream keeps its own setting";

    std::ostringstream narrow;
    narrow.precision(3);
    // The cap only lowers a precision: 3 is below six and is used as it is.
    narrow << cVector3(1.0f / 3, 0, 0);
    EXPECT_EQ(narrow.str(), "0.333 0 0");

    std::ostringstream wide;
    wide.width(6);
    wide.fill('*');
    // The width of 6 pads the first number to "*****1"; the numbers after it and the separators
    // get no padding.
    wide << cVector3(1, 2, 3);
    EXPECT_EQ(wide.str(), "*****1 2 3");

    std::ostringstream fixed;
    // The stream's other flags do apply to every component, here six decimals and a plus sign,
    // even on zero.
    fixed << std::fixed << std::showpos << cVector3(1.5f, -2, 0);
    EXPECT_EQ(fixed.str(), "+1.500000 -2.000000 +0.000000");

    std::ostringstream bad;
    bad.setstate(std::ios::failbit);
    // A stream that has already failed gets no output at all, not even separators.
    bad << cVector3(1, 2, 3);
    EXPECT_EQ(bad.str(), "");
}

// stored and fails are independent: "3e" stores 3 and still sets the fail state, while "-" fails
// and stores nothing.
struct ReadCase {
    const char* text;
    float want;  // x as stored; ignored when nothing is stored
    bool stored;
    bool fails;        // whether reading x sets the fail state
    const char* rest;  // after a failure: what the stream still holds; otherwise: what y reads
};

// Each text is read into a vector whose components start at -9: x is the case. After a failure
// nothing more is read; otherwise y shows where x's number ended.
TEST(StreamTest, ReadsOneFloat) {
    // Values out of range are clamped instead of failing: 1e39 becomes FLT_MAX and 1e-40, below
    // the smallest normal float, becomes FLT_MIN. Only a number too small even for a double, such
    // as 1e-400, turns into 0. A number may take up 19 characters; at 20 it fails, with the value
    // of those 20 stored. That is why the last case gives 0 and leaves "1e-300" unread.
    const ReadCase cases[] = {
        {"-1.5e3", -1500, true, false, ""},
        {".5", 0.5f, true, false, ""},
        {"+2", 2, true, false, ""},
        {"  \n\t7 8", 7, true, false, "8"},
        {"3x", 3, true, false, ""},          // y meets the letter and fails
        {"1.5.5", 1.5f, true, false, ".5"},  // a second point ends the number
        {"2e3e4", 2000, true, false, ""},
        {"1-2", 1, true, false, "-2"},
        {"0", 0, true, false, ""},
        {"1e39", FLT_MAX, true, false, ""},
        {"-1e39", -FLT_MAX, true, false, ""},
        {"1e400", FLT_MAX, true, false, ""},
        {"1e-40", FLT_MIN, true, false, ""},
        {"-1e-40", -FLT_MIN, true, false, ""},
        {"1e-320", FLT_MIN, true, false, ""},
        {"1e-400", 0, true, false, ""},  // below every double: zero
        {"1234567890123456789", 1234567890123456789.0f, true, false, ""},  // 19 characters
        {"3e", 3, true, true, ""},  // an exponent marker without digits
        {"3e+,", 3, true, true, ","},
        {"-", 0, false, true, ""},  // no digit at all: nothing stored
        {".", 0, false, true, ""},
        {"-.e5", 0, false, true, ""},
        {"e5", 0, false, true, ""},
        {"x", 0, false, true, "x"},
        {"", 0, false, true, ""},
        {"12345678901234567890", 12345678901234567890.0f, true, true, ""},    // 20 fail
        {"123456789012345678901", 12345678901234567890.0f, true, true, "1"},  // first 20 kept
        {"0.0000000000000000001e-300", 0, true, true, "1e-300"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        cVector3 v(-9, -9, -9);
        is >> v;
        EXPECT_EQ(v.x, c.stored ? c.want : -9.0f);
        if (c.fails) {
            EXPECT_TRUE(is.fail());
            EXPECT_EQ(v.y, -9);
            // The fail state would block further reading, so it is cleared before the rest of the
            // input is looked at. Characters that can belong to a number are gone by then, as in
            // "e5", while a foreign one such as "x" is still there.
            is.clear();
            std::string rest((std::istreambuf_iterator<char>(is)),
                             std::istreambuf_iterator<char>());
            EXPECT_EQ(rest, c.rest);
        } else if (*c.rest) {
            // For "1-2" the sign ends the first number and begins the second, so y reads -2.
            EXPECT_EQ(v.y, std::stof(c.rest));
        } else {
            // Here y found no number, either because the input had ended or because it met a
            // character as in "3x", and it keeps its starting value.
            EXPECT_EQ(v.y, -9);
        }
        EXPECT_EQ(v.z, -9);
    }
}

TEST(StreamTest, ReadsValuesAndStopsAtTheFirstFailure) {
    std::istringstream is("1 2 3");
    cVector3 v;
    EXPECT_TRUE(bool(is >> v));
    EXPECT_TRUE(sameBits(v, 1, 2, 3));
    EXPECT_TRUE(is.eof()) << "the last number ran into the end of the input";
    std::istringstream spaced("1 2 3 ");
    spaced >> v;
    EXPECT_TRUE(spaced.good()) << "the space after the last number stays unread";

    std::istringstream one("123");
    cVector3 w(5, 6, 7);
    // Only x has a number in the input. It stays stored although reading y then fails at the end,
    // so a failed read can leave a vector partly changed.
    one >> w;
    EXPECT_TRUE(one.fail());
    EXPECT_TRUE(sameBits(w, 123, 6, 7));

    std::istringstream broken("1 oops 3");
    cVector3 b(5, 6, 7);
    broken >> b;
    EXPECT_TRUE(broken.fail());
    EXPECT_TRUE(sameBits(b, 1, 6, 7)) << "numbers after the failure are left unread";

    std::istringstream empty("   ");
    cMatrix3 m = translation(cVector3(1, 2, 3));
    const cMatrix3 before = m;
    // With nothing but spaces in the input, the first element already fails and the whole matrix
    // is kept.
    empty >> m;
    EXPECT_TRUE(empty.fail());
    EXPECT_TRUE(sameElements(m, before.elements));

    std::istringstream chained("1 2 3 4 5 6");
    cVector3 p, q;
    // The second vector goes on where the first stopped; the space left unread between them is
    // skipped as leading space.
    chained >> p >> q;
    EXPECT_TRUE(sameBits(q, 4, 5, 6));

    std::istringstream noskip(" 1 2 3");
    noskip >> std::noskipws >> v;
    EXPECT_TRUE(noskip.fail()) << "without skipws a leading space ends the number at once";
}

TEST(StreamTest, AStreamThrowingAtItsEndHasTheLastNumberStored) {
    // The number that runs into the end of the input is stored first; only then is the stream at
    // its end, so a stream that throws on eofbit (or on the failbit of a 20-character number)
    // throws with the value complete.
    struct Case {
        const char* text;
        std::ios::iostate exceptions;
        float z;
        std::ios::iostate state;
    };
    const Case cases[] = {
        {"1 2 3", std::ios::eofbit, 3, std::ios::eofbit},
        {"1 2 -4.5e1", std::ios::eofbit | std::ios::failbit, -45, std::ios::eofbit},
        {"1 2 12345678901234567890", std::ios::failbit, 12345678901234567890.0f,
         std::ios::eofbit | std::ios::failbit},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.text);
        // The mask is set while the stream is still good, as exceptions() throws at once if a bit
        // it names is already set.
        is.exceptions(c.exceptions);
        cVector3 v(7, 8, 9);
        EXPECT_THROW(is >> v, std::ios::failure) << c.text;
        EXPECT_TRUE(sameBits(v, 1, 2, c.z)) << c.text;
        // In the last case the 20 characters also run to the end of the input, so eofbit is set
        // along with failbit, although only failbit throws.
        EXPECT_EQ(is.rdstate(), c.state) << c.text;
    }

    std::istringstream matrix("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    matrix.exceptions(std::ios::eofbit);
    cMatrix3 m;
    EXPECT_THROW(matrix >> m, std::ios::failure);
    // The sixteenth number is the one that meets the end of the input, so this element shows that
    // it was stored before the throw.
    EXPECT_EQ(m.elements[15], 16.0f);
}

TEST(StreamTest, SpinDimensionIsStoredOnlyWhenRead) {
    // Built from an angle alone, the spin starts with dimension 2, so the 3 found below must come
    // from the input.
    cSpin spin(0.25f);
    std::istringstream is("0.5 0 1 0 3");
    is >> spin;
    EXPECT_EQ(spin.getAngle(), 0.5f);
    EXPECT_TRUE(sameBits(spin.getAxis(), 0, 1, 0));
    EXPECT_EQ(spin.getDimension(), 3);

    std::istringstream shorter("0.75 1 0 0");
    // Four numbers cover the angle and the axis. The read fails at the fifth, after the new angle
    // has been stored.
    shorter >> spin;
    EXPECT_TRUE(shorter.fail());
    EXPECT_EQ(spin.getAngle(), 0.75f);
    EXPECT_EQ(spin.getDimension(), 3) << "kept: nothing was read for it";
}

TEST(StreamTest, WrittenValuesReadBack) {
    const cVector3 vectors[] = {{1, 2, 3}, {-0.125f, 1e-20f, 3.5e30f}, {0.1f, 0.2f, 0.3f}};
    for (const cVector3& v : vectors) {
        std::stringstream s;
        s << v;
        cVector3 back;
        s >> back;
        std::ostringstream again;
        again << back;
        // Six digits do not identify every float, so the values may differ slightly after a round
        // trip. The texts are compared instead.
        EXPECT_EQ(again.str(), s.str()) << "the same numbers to the digits written";
    }
    const cVector3 exact(1, 2, 3);
    std::stringstream s;
    // Nothing is written after a value's last number, so without these spaces the vector's 3 and
    // the matrix's first 1 would run together as 31.
    s << exact << ' ' << cMatrix3() << ' ' << cSpin(0.5f, cVector3(0, 0, 1));
    cVector3 v;
    // The matrix and the spin start with values other than those written, so a read that stored
    // nothing would show.
    cMatrix3 m = scaling(3);
    cSpin spin(cVector3(1, 1, 1));
    s >> v >> m >> spin;
    EXPECT_FALSE(s.fail());
    EXPECT_TRUE(sameBits(v, 1, 2, 3));
    EXPECT_TRUE(sameElements(m, cMatrix3().elements));
    EXPECT_EQ(spin.getAngle(), 0.5f);
    EXPECT_TRUE(sameBits(spin.getAxis(), 0, 0, 1));
    EXPECT_EQ(spin.getDimension(), 3);
}

// Whether the test may skip for want of a locale: not under CI, whose setup makes de_DE.UTF-8
// (scripts/install-deps.sh test).
bool maySkip() {
    const char* ci = std::getenv("CI");
    return !(ci && *ci && std::string(ci) != "false");
}

TEST(StreamTest, ReadingIgnoresTheCLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    const char* set = nullptr;
    for (const char* name : names)
        if ((set = std::setlocale(LC_NUMERIC, name))) break;
    if (!set) {
        if (!maySkip())
            FAIL() << "no locale with a decimal comma (scripts/install-deps.sh test makes one)";
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    // Plain decimals, and numbers with exponents, which take the converting path.
    std::istringstream is("1.5 2.25 -0.5 1.5e3 -2.5e-3 123456789012e-11");
    cVector3 v, w;
    is >> v >> w;
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(sameBits(v, 1.5f, 2.25f, -0.5f));
    EXPECT_TRUE(sameBits(w, 1500, -0.0025f, 1.23456789012f));
}

// de_DE.UTF-8 as a C++ locale (a decimal comma, '.' grouping thousands), or none.
std::optional<std::locale> commaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        try {
            return std::locale(name);
        } catch (const std::runtime_error&) {
        }
    }
    return std::nullopt;
}

// Where a stream takes its locale from: imbued, or the global C++ locale (which also sets the
// C locale) when the stream is made.
enum class Where { Imbued, Global };

// Makes streams in the locale, the one way or the other; puts the global locale back after.
class InLocale {
  public:
    InLocale(const std::locale& l, Where where) : l(l), where(where) {
        if (where == Where::Global) std::locale::global(l);
    }
    ~InLocale() {
        if (where == Where::Global) std::locale::global(std::locale::classic());
    }
    template <class Stream>
    Stream& set(Stream& s) const {
        if (where == Where::Imbued) s.imbue(l);
        return s;
    }

  private:
    std::locale l;
    Where where;
};

// The text form is the classic locale's whatever the stream's locale: the same bytes under
// every setting, and read back as written, the spin's dimension included.
TEST(StreamTest, TheTextFormIsTheClassicLocalesInAnyLocale) {
    const std::optional<std::locale> comma = commaLocale();
    if (!comma) {
        if (!maySkip()) FAIL() << "no de_DE.UTF-8 (scripts/install-deps.sh test makes it)";
        GTEST_SKIP() << "no de_DE.UTF-8 on this machine";
    }
    std::ostringstream probe;
    probe.imbue(*comma);
    probe << 12345.5;
    ASSERT_EQ(probe.str(), "12.345,5") << "the locale groups thousands and has a decimal comma";

    struct Setting {
        const char* name;
        void (*apply)(std::ostream&);
    };
    const Setting settings[] = {
        {"default", [](std::ostream&) {}},
        {"precision 10", [](std::ostream& os) { os.precision(10); }},
        {"precision 2", [](std::ostream& os) { os.precision(2); }},
        {"width, fill, left",
         [](std::ostream& os) { os << std::setw(12) << std::setfill('*') << std::left; }},
        {"width, internal",
         [](std::ostream& os) { os << std::setw(12) << std::internal << std::showpos; }},
        {"fixed, showpos", [](std::ostream& os) { os << std::fixed << std::showpos; }},
        {"scientific, uppercase",
         [](std::ostream& os) { os << std::scientific << std::uppercase; }},
        {"hexfloat", [](std::ostream& os) { os << std::hexfloat; }},
        {"showpoint", [](std::ostream& os) { os << std::showpoint; }},
        {"hex", [](std::ostream& os) { os << std::hex << std::showbase; }},
        {"failed", [](std::ostream& os) { os.setstate(std::ios::failbit); }},
    };
    cSpin spin(-0.5f, cVector3(0, 0, 1));
    std::istringstream("-0.5 0 0 1 12345") >> spin;
    ASSERT_EQ(spin.getDimension(), 12345);
    const cMatrix3 m = translation(cVector3(12345.5f, -123456, 1e-5f));
    for (Where where : {Where::Imbued, Where::Global}) {
        SCOPED_TRACE(where == Where::Imbued ? "imbued" : "global");
        for (const Setting& setting : settings) {
            SCOPED_TRACE(setting.name);
            std::ostringstream classic;
            classic.imbue(std::locale::classic());
            setting.apply(classic);
            classic << cVector3(12345.5f, -0.25f, 2) << ' ' << m << ' ' << spin;
            const InLocale in(*comma, where);
            std::ostringstream os;
            in.set(os);
            setting.apply(os);
            os << cVector3(12345.5f, -0.25f, 2) << ' ' << m << ' ' << spin;
            EXPECT_EQ(os.str(), classic.str());
            EXPECT_EQ(os.rdstate(), classic.rdstate());
            EXPECT_EQ(os.width(), classic.width()) << "the width used up by the first number";
        }

        const InLocale in(*comma, where);
        // Room for "1 2 " only: the last number's write fails.
        struct FourBytes : std::streambuf {
            char area[4];
            FourBytes() { setp(area, area + 4); }
        } room;
        std::ostream full(&room);
        in.set(full);
        full << cVector3(1, 2, 3);
        EXPECT_TRUE(full.bad()) << "a failure of the buffer is the stream's";

        std::stringstream s;
        in.set(s);
        s << cVector3(0.5f, 1.5f, 2) << ' ' << m << ' ' << spin;
        EXPECT_EQ(s.str().substr(0, 9), "0.5 1.5 2");
        cVector3 v;
        cMatrix3 back;
        cSpin spinBack(0.25f);
        s >> v >> back >> spinBack;
        EXPECT_FALSE(s.fail());
        EXPECT_TRUE(sameBits(v, 0.5f, 1.5f, 2));
        EXPECT_TRUE(sameElements(back, m.elements));
        EXPECT_EQ(spinBack, spin);

        // The dimension as the classic locale reads it: the point ends it.
        std::istringstream grouped("1 0 1 -4 1.000");
        in.set(grouped);
        cSpin read(0.25f);
        grouped >> read;
        EXPECT_FALSE(grouped.fail());
        EXPECT_EQ(read.getDimension(), 1);
        std::string rest;
        grouped >> rest;
        EXPECT_EQ(rest, ".000");

        // A dimension that is not there: the state as the integer extraction sets it, and the
        // dimension kept.
        std::istringstream missing("1 0 1 -4 x");
        in.set(missing);
        missing >> read;
        EXPECT_TRUE(missing.fail());
        EXPECT_EQ(read.getDimension(), 1);
        std::istringstream ended("1 0 1 -4  ");
        in.set(ended);
        ended >> read;
        EXPECT_EQ(ended.rdstate(), std::ios::failbit | std::ios::eofbit);
        EXPECT_EQ(read.getDimension(), 1);
    }
}

}  // namespace
