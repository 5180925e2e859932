// SPDX-License-Identifier: MIT
// Checks the library's reading of numbers bit for bit against a plain reading of its own, which
// takes every character through the stream buffer's public interface and converts with strtod
// and an integer rounding to float. Random texts across the forms numbers take (signs, points,
// exponents, lengths around the 20-character limit, values beyond float's range, decimal values
// next to a float rounding midpoint, malformed numbers, specials, whitespace of every kind, the end
// of the input in every place) are read as a vector, a matrix and a spin from five kinds of stream:
// a string stream, a buffer that hands out its text a few characters at a time, one without a get
// area, a stream without skipws and one whose locale counts ',' and ';' as whitespace. Stored bits,
// the numbers left unread, the state bits and the text left in the stream must all agree.
//
//     orbitrel_reading_exactness [--texts N] [--threads N]
//
// By default 2,000,000 texts, each read in all five kinds of stream: ten million readings.
#include <vectormatrix.h>

#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <locale>
#include <mutex>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

// The plain reading: every character through the stream buffer's public interface, and the
// conversion by strtod and a rounding to float written here in integers, so that the reference
// shares no code with the library's conversion.
namespace plain {

// The float nearest to d (a finite double of float's normal range, or a zero), ties to the even
// float: d's 53 significant bits cut to 24 by integer arithmetic.
float nearestFloat(double d) {
    if (d == 0) return static_cast<float>(d);  // keeps the sign
    int exponent;
    const double fraction = std::frexp(std::fabs(d), &exponent);  // in [0.5, 1)
    const uint64_t bits = static_cast<uint64_t>(std::ldexp(fraction, 53));
    uint64_t kept = bits >> 29;
    const uint64_t dropped = bits & ((uint64_t(1) << 29) - 1), half = uint64_t(1) << 28;
    if (dropped > half || (dropped == half && (kept & 1))) kept++;
    const float magnitude = std::ldexp(static_cast<float>(kept), exponent - 24);
    return d < 0 ? -magnitude : magnitude;
}

// d brought into float's range as the reading's table says, then rounded.
float stored(double d) {
    if (d > double(FLT_MAX)) return FLT_MAX;
    if (d < -double(FLT_MAX)) return -FLT_MAX;
    if (d > 0 && d < double(FLT_MIN)) return FLT_MIN;
    if (d < 0 && d > -double(FLT_MIN)) return -FLT_MIN;
    return nearestFloat(d);
}

void readNumber(std::istream& is, float& target) {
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

    // strtod in the program's locale, which this program leaves at "C". Nothing converted (no
    // digit) stores nothing; a text it stops short of (an exponent marker without digits) is
    // stored and fails.
    char terminated[21];
    std::memcpy(terminated, text, size_t(n));
    terminated[n] = 0;
    char* stop = nullptr;
    const double d = std::strtod(terminated, &stop);
    if (stop == terminated) {
        is.setstate(std::ios::failbit);
        return;
    }
    failed |= stop != terminated + n;
    target = stored(d);
    if (failed) is.setstate(std::ios::failbit);
}

void read(std::istream& is, cVector3& v) {
    readNumber(is, v.x);
    readNumber(is, v.y);
    readNumber(is, v.z);
}

void read(std::istream& is, cMatrix3& m) {
    for (float& e : m.elements) readNumber(is, e);
}

// A spin's numbers as the plain extraction read them: the angle, the axis through the vector's
// extraction, then the dimension by the stream's integer extraction.
void read(std::istream& is, float& angle, cVector3& axis, int& dimension) {
    readNumber(is, angle);
    read(is, axis);
    int d;
    if (is >> d) dimension = d;
}

}  // namespace plain

namespace {

// Hands out its text a few characters at a time, so numbers straddle the ends of its get area.
class ChunkedBuffer : public std::streambuf {
  public:
    ChunkedBuffer(const std::string& text, unsigned seed) : text(text), rng(seed) {
        setg(nullptr, nullptr, nullptr);
    }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (handed == text.size()) return traits_type::eof();
        const size_t n = std::min(text.size() - handed, size_t(1 + rng() % 7));
        char* base = const_cast<char*>(text.data()) + handed;
        setg(base, base, base + n);
        handed += n;
        return traits_type::to_int_type(*gptr());
    }

  private:
    const std::string& text;
    std::minstd_rand rng;
    size_t handed = 0;
};

// No get area at all: every character through underflow and uflow.
class UnbufferedBuffer : public std::streambuf {
  public:
    explicit UnbufferedBuffer(const std::string& text) : text(text) {}

  protected:
    int_type underflow() override {
        return at < text.size() ? traits_type::to_int_type(text[at]) : traits_type::eof();
    }
    int_type uflow() override {
        return at < text.size() ? traits_type::to_int_type(text[at++]) : traits_type::eof();
    }

  private:
    const std::string& text;
    size_t at = 0;
};

// The classic character classes, with ',' and ';' as whitespace too.
class CommaSpace : public std::ctype<char> {
  public:
    CommaSpace() : std::ctype<char>(table()) {}

  private:
    static const mask* table() {
        static std::vector<mask> t(classic_table(), classic_table() + table_size);
        t[','] |= space;
        t[';'] |= space;
        return t.data();
    }
};

const std::locale& commaLocale() {
    static const std::locale l(std::locale::classic(), new CommaSpace);
    return l;
}

std::string rest(std::istream& is) {
    is.clear();
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

struct Outcome {
    std::vector<float> numbers;
    int dimension = 0;
    std::ios::iostate state{};
    std::string left;

    bool operator==(const Outcome& o) const {
        return numbers.size() == o.numbers.size() &&
               std::memcmp(numbers.data(), o.numbers.data(), numbers.size() * sizeof(float)) == 0 &&
               dimension == o.dimension && state == o.state && left == o.left;
    }
};

enum class Kind { String, Chunked, Unbuffered, NoSkipws, CommaLocale };
const char* const kKindNames[] = {"string stream", "chunked buffer", "unbuffered", "noskipws",
                                  "comma locale"};

// Reads the text as a vector, a matrix or a spin (what = 0, 1, 2) from a stream of the kind,
// either with the library or with the plain reading.
Outcome readWith(bool library, Kind kind, int what, const std::string& text, unsigned seed) {
    std::istringstream string(text);
    ChunkedBuffer chunked(text, seed);
    UnbufferedBuffer unbuffered(text);
    std::istream other(kind == Kind::Chunked ? static_cast<std::streambuf*>(&chunked)
                                             : static_cast<std::streambuf*>(&unbuffered));
    std::istream& is = kind == Kind::Chunked || kind == Kind::Unbuffered ? other : string;
    if (kind == Kind::NoSkipws) is.unsetf(std::ios::skipws);
    if (kind == Kind::CommaLocale) is.imbue(commaLocale());
    if (seed % 16 == 0) is.setstate(std::ios::eofbit);  // a stream that is not good

    Outcome o;
    if (what == 0) {
        cVector3 v(1.25f, -2.5f, 3.75f);
        if (library) {
            is >> v;
        } else {
            plain::read(is, v);
        }
        o.numbers = {v.x, v.y, v.z};
    } else if (what == 1) {
        cMatrix3 m = translation(cVector3(1.25f, -2.5f, 3.75f));
        if (library) {
            is >> m;
        } else {
            plain::read(is, m);
        }
        o.numbers.assign(m.elements, m.elements + 16);
    } else {
        cSpin spin(0.5f, cVector3(0, 0, 1));
        float angle = spin.getAngle();
        cVector3 axis = spin.getAxis();
        int dimension = spin.getDimension();
        if (library) {
            is >> spin;
            angle = spin.getAngle();
            axis = spin.getAxis();
            dimension = spin.getDimension();
        } else {
            plain::read(is, angle, axis, dimension);
        }
        o.numbers = {angle, axis.x, axis.y, axis.z};
        o.dimension = dimension;
    }
    o.state = is.rdstate();
    o.left = rest(is);
    return o;
}

// One number in one of the forms the texts are made of.
std::string number(std::mt19937_64& rng) {
    static const char* const odd[] = {"inf",
                                      "nan",
                                      "-inf",
                                      "0x1p3",
                                      "1e",
                                      "1e+",
                                      "1E-",
                                      "+.5",
                                      "-",
                                      "+",
                                      ".",
                                      "..",
                                      "1..2",
                                      "1e5e5",
                                      "--1",
                                      "+-1",
                                      "e5",
                                      ".e1",
                                      "1.e2",
                                      "0",
                                      "-0",
                                      "00000000000000000001",
                                      "1e39",
                                      "-1e39",
                                      "1e-40",
                                      "-1e-40",
                                      "1e-46",
                                      "3.4028235e38",
                                      "3.4028236e38",
                                      "1.1754944e-38",
                                      "1e400",
                                      "1e-400",
                                      "123456789012345678",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "9007199254740993",
                                      "0.00000000000000000000001",
                                      "1e+0005"};
    char buffer[64];
    switch (rng() % 8) {
        case 0:
            return odd[rng() % (sizeof odd / sizeof odd[0])];
        case 1: {  // a random float in full
            uint32_t bits = uint32_t(rng());
            float f;
            std::memcpy(&f, &bits, sizeof f);
            if (!std::isfinite(f)) f = 1.5f;
            std::snprintf(buffer, sizeof buffer, "%.*g", int(1 + rng() % 12), double(f));
            return buffer;
        }
        case 2: {  // halfway between two floats, written with enough digits to be near it
            std::uniform_real_distribution<float> d(-1e6f, 1e6f);
            const float f = d(rng), g = std::nextafter(f, INFINITY);
            const double mid = (double(f) + double(g)) / 2;
            std::snprintf(buffer, sizeof buffer, "%.*g", int(8 + rng() % 10),
                          std::nextafter(mid, rng() % 2 ? 1e300 : -1e300));
            return buffer;
        }
        case 3: {  // digits, a point and an exponent in random places
            std::string s;
            if (rng() % 3 == 0) s += "+-"[rng() % 2];
            const int digits = int(rng() % 22);
            const int point = int(rng() % (digits + 2));
            for (int i = 0; i < digits; i++) {
                if (i == point) s += '.';
                s += char('0' + rng() % 10);
            }
            if (rng() % 3 == 0) {
                s += "eE"[rng() % 2];
                if (rng() % 2) s += "+-"[rng() % 2];
                for (int i = int(rng() % 4); i > 0; i--) s += char('0' + rng() % 10);
            }
            return s;
        }
        case 4: {  // 17 to 21 characters, then one that may or may not continue the number
            std::string s;
            if (rng() % 2) s += "+-"[rng() % 2];
            const size_t length = 17 + rng() % 5;
            const size_t point = rng() % (length + 4);
            while (s.size() < length) s += s.size() == point ? '.' : char('0' + rng() % 10);
            return s + ".eE7+- x"[rng() % 8];
        }
        default: {  // a plain decimal as printed by a stream
            std::uniform_real_distribution<float> d(-100, 100);
            std::snprintf(buffer, sizeof buffer, "%.*g", int(1 + rng() % 9),
                          double(d(rng)) * std::pow(10.0, double(int(rng() % 9) - 4)));
            return buffer;
        }
    }
}

std::string whitespace(std::mt19937_64& rng) {
    static const char spaces[] = {' ', ' ', ' ', '\n', '\t', '\v', '\f', '\r', ',', ';'};
    std::string s;
    for (int i = int(rng() % 4 == 0 ? rng() % 6 : 1); i > 0; i--) s += spaces[rng() % 10];
    if (rng() % 64 == 0) s += char(rng() % 256);  // anything at all
    return s;
}

std::string text(std::mt19937_64& rng) {
    std::string t;
    if (rng() % 4 == 0) t += whitespace(rng);
    const int count = int(rng() % 20);
    for (int i = 0; i < count; i++) {
        if (i) t += whitespace(rng);
        t += number(rng);
    }
    if (rng() % 2) t += whitespace(rng);
    return t;
}

std::string shown(const std::string& t) {
    std::string s;
    for (unsigned char c : t) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            s += char(c);
        } else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02x", c);
            s += e;
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t texts = 2'000'000;
    int threads = 8;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--texts" && i + 1 < argc) {
            texts = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--texts N] [--threads N]\n", argv[0]);
            return 2;
        }
    }
    std::atomic<uint64_t> readings{0}, differ{0};
    std::mutex printing;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            std::mt19937_64 rng(0x7e47 + uint64_t(t));
            for (uint64_t i = uint64_t(t); i < texts; i += uint64_t(threads)) {
                const std::string input = text(rng);
                const unsigned seed = unsigned(rng());
                for (int k = 0; k < 5; k++) {
                    const Kind kind = Kind(k);
                    const int what = int(rng() % 3);
                    readings++;
                    if (readWith(true, kind, what, input, seed) ==
                        readWith(false, kind, what, input, seed))
                        continue;
                    if (++differ <= 10) {
                        std::lock_guard<std::mutex> lock(printing);
                        std::fprintf(stderr, "differs reading a %s from a %s: \"%s\"\n",
                                     what == 0   ? "vector"
                                     : what == 1 ? "matrix"
                                                 : "spin",
                                     kKindNames[k], shown(input).c_str());
                    }
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    std::printf("readings: %" PRIu64 " of %" PRIu64 " texts, %" PRIu64
                " with different numbers, state or text left\n",
                readings.load(), texts, differ.load());
    return differ == 0 ? 0 : 1;
}
