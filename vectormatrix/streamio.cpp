#include "vectormatrix.h"

#include <cfloat>
#include <charconv>
#include <istream>
#include <locale>
#include <ostream>
#include <system_error>

static void writeNumber(std::ostream& os, float value) {
    const std::streamsize precision = os.precision();
    if (precision > 6) os.precision(6);
    os << double(value);
    os.precision(precision);
}

std::ostream& operator<<(std::ostream& os, const cVector3& v) {
    writeNumber(os, v.x);
    os << ' ';
    writeNumber(os, v.y);
    os << ' ';
    writeNumber(os, v.z);
    return os;
}

std::ostream& operator<<(std::ostream& os, const cMatrix3& m) {
    for (int i = 0; i < 16; i++) {
        if (i) os << ' ';
        writeNumber(os, m.elements[i]);
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const cSpin& spin) {
    writeNumber(os, spin.getAngle());
    return os << ' ' << spin.getAxis() << ' ' << spin.getDimension();
}

// Whether an out-of-range number's magnitude is huge rather than tiny: the decimal exponent of
// its leading nonzero digit, plus the written exponent, is positive.
static bool overflows(const char* p, const char* end) {
    if (*p == '-') p++;
    long long lead = 0, fractionPosition = 0;
    bool found = false, afterPoint = false;
    for (; p < end && *p != 'e' && *p != 'E'; p++) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (afterPoint) fractionPosition++;
        if (!found && *p != '0') {
            found = true;
            lead = afterPoint ? -fractionPosition : -1;
        }
        if (found && !afterPoint) lead++;
    }
    long long exponent = 0;
    if (p < end) {
        p++;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') p++;
        for (; p < end; p++) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return lead + exponent > 0;
}

static float clampToFloat(double d) {
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    if (d > 0 && d < FLT_MIN) return FLT_MIN;
    if (d < 0 && d > -FLT_MIN) return -FLT_MIN;
    return static_cast<float>(d);
}

static void readNumber(std::istream& is, float& target) {
    if (!is.good()) {
        is.setstate(std::ios::failbit);
        return;
    }
    if (is.tie()) is.tie()->flush();
    std::streambuf* in = is.rdbuf();
    const int eof = std::char_traits<char>::eof();
    int c = in->sgetc();
    if (is.flags() & std::ios::skipws) {
        const auto& ctype = std::use_facet<std::ctype<char>>(is.getloc());
        while (c != eof && ctype.is(std::ctype_base::space, char(c))) c = in->snextc();
    }
    if (c == eof) {
        is.setstate(std::ios::eofbit | std::ios::failbit);
        return;
    }

    char text[20];
    int n = 0;
    bool digitBeforeMarker = false, point = false, marker = false;
    while (n < 20 && c != eof) {
        const char ch = char(c);
        if (ch >= '0' && ch <= '9') {
            digitBeforeMarker |= !marker;
        } else if (ch == '+' || ch == '-') {
            if (n != 0 && !(marker && (text[n - 1] == 'e' || text[n - 1] == 'E'))) break;
        } else if (ch == '.') {
            if (point || marker) break;
            point = true;
        } else if (ch == 'e' || ch == 'E') {
            if (marker) break;
            marker = true;
        } else {
            break;
        }
        text[n++] = ch;
        c = in->snextc();
    }
    if (c == eof) is.setstate(std::ios::eofbit);
    bool failed = n == 20 || !digitBeforeMarker;

    // from_chars reads the longest valid prefix, the same value strtod gives in the "C" locale,
    // whatever locale the program has set. It takes no '+'.
    const char* begin = text + (n > 0 && text[0] == '+');
    const char* end = text + n;
    double d = 0;
    const std::from_chars_result r = std::from_chars(begin, end, d);
    if (r.ec == std::errc::invalid_argument) {
        is.setstate(std::ios::failbit);
        return;
    }
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = *begin == '-';
        d = overflows(begin, r.ptr) ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    }
    failed |= r.ptr != end;  // an exponent marker without digits
    target = clampToFloat(d);
    if (failed) is.setstate(std::ios::failbit);
}

std::istream& operator>>(std::istream& is, cVector3& v) {
    readNumber(is, v.x);
    readNumber(is, v.y);
    readNumber(is, v.z);
    return is;
}

std::istream& operator>>(std::istream& is, cMatrix3& m) {
    for (float& e : m.elements) readNumber(is, e);
    return is;
}

std::istream& operator>>(std::istream& is, cSpin& spin) {
    readNumber(is, spin.angle);
    is >> spin.axis;
    int dimension;
    if (is >> dimension) spin.dimension = dimension;
    return is;
}
