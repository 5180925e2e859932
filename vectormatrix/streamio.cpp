// SPDX-License-Identifier: MIT
#include "vectormatrix.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <locale>
#include <optional>
#include <ostream>
#include <streambuf>

namespace {

// The text form is a data format: its numbers are written and read as the classic locale
// writes and reads them, whatever locale the stream has, so that what one stream writes any
// other reads back. A stream in another locale gets them through a stand-in stream in the
// classic locale over the same buffer, with the stream's own settings.
bool inClassicLocale(const std::ios_base& stream) {
    return stream.getloc() == std::locale::classic();
}

// Writes the numbers of one value; a stream in another locale makes its stand-in once for all.
class NumberWriter {
  public:
    explicit NumberWriter(std::ostream& os) : os(os), classic(inClassicLocale(os)) {}

    /// With the precision capped at 6.
    void write(float value) {
        const std::streamsize precision = os.precision();
        if (precision > 6) os.precision(6);
        write(double(value));
        os.precision(precision);
    }

    void write(double value) { insert(value); }
    void write(int value) { insert(value); }

  private:
    std::ostream& os;
    const bool classic;
    std::optional<std::ostream> standIn;

    template <class T>
    void insert(T value) {
        if (classic) {
            os << value;
            return;
        }
        // As the insertion into os would: its sentry (the tied stream flushed before, unitbuf's
        // flush after), its settings, its width used up, a failure of the buffer its badbit.
        const std::ostream::sentry ok(os);
        if (!ok) return;
        if (!standIn) {
            standIn.emplace(nullptr);
            standIn->imbue(std::locale::classic());  // before its buffer: the buffer keeps its own
        }
        standIn->rdbuf(os.rdbuf());
        standIn->flags(os.flags() & ~std::ios::unitbuf);
        standIn->precision(os.precision());
        standIn->width(os.width());
        standIn->fill(os.fill());
        *standIn << value;
        os.width(0);
        if (standIn->bad()) os.setstate(std::ios::badbit);
    }
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const cVector3& v) {
    NumberWriter numbers(os);
    numbers.write(v.x);
    os << ' ';
    numbers.write(v.y);
    os << ' ';
    numbers.write(v.z);
    return os;
}

std::ostream& operator<<(std::ostream& os, const cMatrix3& m) {
    NumberWriter numbers(os);
    for (int i = 0; i < 16; i++) {
        if (i) os << ' ';
        numbers.write(m.elements[i]);
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const cSpin& spin) {
    NumberWriter numbers(os);
    numbers.write(spin.getAngle());
    os << ' ' << spin.getAxis() << ' ';
    numbers.write(spin.getDimension());
    return os;
}

static float clampToFloat(double d) {
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    if (d > 0 && d < FLT_MIN) return FLT_MIN;
    if (d < 0 && d > -FLT_MIN) return -FLT_MIN;
    return static_cast<float>(d);
}

namespace {

bool isDigit(char ch) {
    return static_cast<unsigned char>(ch - '0') < 10;
}

// Which characters continue a number: a sign first or right after the exponent marker, digits,
// one point before the marker, one marker.
struct NumberText {
    int length = 0;
    bool digitBeforeMarker = false, point = false, marker = false;
    char last = 0;

    /// Takes ch into the number when it continues it.
    bool take(char ch) {
        if (isDigit(ch)) {
            digitBeforeMarker |= !marker;
        } else if (ch == '.') {
            if (point || marker) return false;
            point = true;
        } else if (ch == 'e' || ch == 'E') {
            if (marker) return false;
            marker = true;
        } else if (ch == '+' || ch == '-') {
            if (length != 0 && !(marker && (last == 'e' || last == 'E'))) return false;
        } else {
            return false;
        }
        last = ch;
        length++;
        return true;
    }

    /// Takes n digits, the last of them last.
    void takeDigits(std::ptrdiff_t n, char lastDigit) {
        digitBeforeMarker |= !marker;
        last = lastDigit;
        length += static_cast<int>(n);
    }
};

// The powers of ten that double holds exactly.
constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number of the common form, an optional sign, digits and an optional point and digits, read
// in one pass. Where it ends, if it has a digit, ends before end and within 19 characters (the
// character after it cannot continue it: it is neither a digit, an exponent marker nor a first
// point), and its double is one correctly rounded operation on exact operands, at most 2^53
// without the point divided by at most 10^22, which is the double strtod gives. Null otherwise.
const char* plainDecimal(const char* p, const char* end, double& d) {
    const char* const limit = end - p > 19 ? p + 19 : end;
    const bool negative = p < limit && *p == '-';
    p += p < limit && (negative || *p == '+');
    uint64_t digits = 0;  // at most 19 digits: no overflow
    const char* const first = p;
    for (; p < limit && isDigit(*p); p++) digits = digits * 10 + uint64_t(*p - '0');
    std::ptrdiff_t count = p - first, fraction = 0;
    const bool point = p < limit && *p == '.';
    if (point) {
        const char* const after = ++p;
        for (; p < limit && isDigit(*p); p++) digits = digits * 10 + uint64_t(*p - '0');
        fraction = p - after;
        count += fraction;
    }
    if (count == 0 || p == end || isDigit(*p) || *p == 'e' || *p == 'E' || (*p == '.' && !point) ||
        digits > (uint64_t(1) << 53) || fraction > 22)
        return nullptr;
    d = double(digits) / kPowers[fraction];
    if (negative) d = -d;
    return p;
}

// The "C" locale of the C runtime, for strtod_l: made once, never freed.
locale_t classicC() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The number taken, text to end, when its double is one correctly rounded operation on exact
// operands: its digits, without the point, at most 2^53, times or over a power of ten at most
// 10^22. That is the double strtod gives, without its cost. False for any other number, and
// for an exponent marker without digits.
bool exactNumber(const char* p, const char* end, double& d) {
    const bool negative = *p == '-';
    p += negative || *p == '+';
    uint64_t digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (; p < end && *p != 'e' && *p != 'E'; p++) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if (++count > 19) return false;  // no overflow below
        digits = digits * 10 + uint64_t(*p - '0');
        fraction += point;
    }
    if (count == 0 || digits > (uint64_t(1) << 53)) return false;
    int exponent = 0;
    if (p < end) {
        const bool down = ++p < end && *p == '-';
        p += p < end && (down || *p == '+');
        if (p == end) return false;
        for (; p < end; p++)
            if ((exponent = exponent * 10 + (*p - '0')) > 100) return false;
        if (down) exponent = -exponent;
    }
    const int scale = exponent - fraction;
    if (scale < -22 || scale > 22) return false;
    d = scale < 0 ? double(digits) / kPowers[-scale] : double(digits) * kPowers[scale];
    if (negative) d = -d;
    return true;
}

// Converts and stores the number taken; returns the state to set, which the caller sets only
// after the store, so that a stream throwing on it has the number stored all the same.
std::ios::iostate store(const char* text, int length, bool digitBeforeMarker, float& target) {
    bool failed = length == 20 || !digitBeforeMarker;
    double d;
    if (length > 0 && exactNumber(text, text + length, d)) {
        target = clampToFloat(d);
        return failed ? std::ios::failbit : std::ios::goodbit;
    }
    // strtod in the "C" locale whatever locale the program has set; strtod_l needs no
    // floating-point from_chars, which some standard libraries (libc++ 14) lack. The text holds
    // only signs, digits, a point and an exponent marker: no infinity, NaN or hexadecimal form.
    char terminated[21];
    std::memcpy(terminated, text, size_t(length));
    terminated[length] = 0;
    char* stop = nullptr;
    d = strtod_l(terminated, &stop, classicC());
    if (stop == terminated) return std::ios::failbit;
    failed |= stop != terminated + length;  // an exponent marker without digits
    target = clampToFloat(d);
    return failed ? std::ios::failbit : std::ios::goodbit;
}

// The get area of a stream buffer, whose pointers are protected members.
struct GetArea : std::streambuf {
    static char* next(std::streambuf* in) { return (in->*&GetArea::gptr)(); }
    static char* end(std::streambuf* in) { return (in->*&GetArea::egptr)(); }
    static void advance(std::streambuf* in, int n) { (in->*&GetArea::gbump)(n); }
};

// Reads the numbers of one value from a stream; the stream's character classes are looked up
// once for all of them.
class NumberReader {
  public:
    explicit NumberReader(std::istream& is) : is(is) {}

    void read(float& target) {
        if (!is.good()) {
            is.setstate(std::ios::failbit);
            return;
        }
        if (is.tie()) is.tie()->flush();
        if (!readBuffered(target)) readByCharacter(target);
    }

  private:
    std::istream& is;
    const std::ctype<char>* classes = nullptr;

    const std::ctype<char>& ctype() {
        if (!classes) classes = &std::use_facet<std::ctype<char>>(is.getloc());
        return *classes;
    }

    // Straight from the get area, when it holds the whitespace, the number and the character
    // after it: then the input cannot end within the number, and the character after it stays
    // where it is. False, having read nothing, when it does not.
    bool readBuffered(float& target) {
        std::streambuf* in = is.rdbuf();
        const char* const start = GetArea::next(in);
        const char* const end = GetArea::end(in);
        if (start == nullptr) return false;
        const char* p = start;
        if (is.flags() & std::ios::skipws) {
            const std::ctype<char>& spaces = ctype();
            while (p < end && spaces.is(std::ctype_base::space, *p)) p++;
        }
        const char* const text = p;
        double d;
        if (const char* after = plainDecimal(text, end, d)) {
            if (after - start > INT_MAX) return false;
            GetArea::advance(in, static_cast<int>(after - start));
            target = clampToFloat(d);
            return true;
        }
        NumberText number;
        while (number.length < 20 && p < end) {
            if (isDigit(*p)) {
                // A run of digits at once: each continues the number.
                const char* const limit =
                    end - p > 20 - number.length ? p + (20 - number.length) : end;
                const char* q = p + 1;
                while (q < limit && isDigit(*q)) q++;
                number.takeDigits(q - p, q[-1]);
                p = q;
            } else if (number.take(*p)) {
                p++;
            } else {
                break;
            }
        }
        if (p >= end || p - start > INT_MAX) return false;
        GetArea::advance(in, static_cast<int>(p - start));
        is.setstate(store(text, number.length, number.digitBeforeMarker, target));
        return true;
    }

    // One character at a time through the stream buffer's public interface.
    void readByCharacter(float& target) {
        std::streambuf* in = is.rdbuf();
        const int eof = std::char_traits<char>::eof();
        int c = in->sgetc();
        if (is.flags() & std::ios::skipws) {
            const std::ctype<char>& spaces = ctype();
            while (c != eof && spaces.is(std::ctype_base::space, char(c))) c = in->snextc();
        }
        if (c == eof) {
            is.setstate(std::ios::eofbit | std::ios::failbit);
            return;
        }
        char text[20];
        NumberText number;
        while (number.length < 20 && c != eof) {
            const char ch = char(c);
            if (!number.take(ch)) break;
            text[number.length - 1] = ch;
            c = in->snextc();
        }
        std::ios::iostate state = store(text, number.length, number.digitBeforeMarker, target);
        if (c == eof) state |= std::ios::eofbit;
        is.setstate(state);
    }
};

}  // namespace

std::istream& operator>>(std::istream& is, cVector3& v) {
    NumberReader numbers(is);
    numbers.read(v.x);
    numbers.read(v.y);
    numbers.read(v.z);
    return is;
}

std::istream& operator>>(std::istream& is, cMatrix3& m) {
    NumberReader numbers(is);
    for (float& e : m.elements) numbers.read(e);
    return is;
}

// The stream's integer extraction as in the classic locale: whitespace skipped by the stream's
// own character classes, then the number by a stand-in in the classic locale. Stores the
// number only when it was read, after the state is set, as `if (is >> value) target = value`.
static void readInteger(std::istream& is, int& target) {
    int value;
    if (inClassicLocale(is)) {
        if (is >> value) target = value;
        return;
    }
    const std::istream::sentry ok(is);
    if (!ok) return;
    std::istream standIn(nullptr);
    standIn.imbue(std::locale::classic());
    standIn.rdbuf(is.rdbuf());
    standIn.flags(is.flags() & ~std::ios::skipws);
    standIn >> value;
    is.setstate(standIn.rdstate());
    if (!standIn.fail()) target = value;
}

std::istream& operator>>(std::istream& is, cSpin& spin) {
    NumberReader(is).read(spin.angle);
    is >> spin.axis;
    readInteger(is, spin.dimension);
    return is;
}
