// SPDX-License-Identifier: MIT
// Fuzzes the text extraction of cVector3, cMatrix3 and cSpin against a model of the reading
// rules built on strtod, on the same input. Byte 0 picks skipws or noskipws; the rest is the
// text. For every input the model and the library must agree on every stored bit, on which
// numbers stayed unread, on the stream's state and on how far it was read; a value read whole
// and finite must also survive being written and read again.
#include <vectormatrix.h>

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, const std::string& text) {
    std::fprintf(stderr, "streamio_fuzz: %s\ninput (%zu bytes): \"", what, text.size());
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fputs("\"\n", stderr);
    std::abort();
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The model of an input stream: what the text holds, where reading stands, and the state bits.
struct Model {
    const std::string& text;
    bool skipws;
    size_t pos = 0;
    bool fail = false;
    bool eof = false;

    bool good() const { return !fail && !eof; }

    // Whether c may extend the number token so far: a sign first or right after the exponent
    // marker, digits, one point before the marker, one marker.
    static bool continues(const std::string& token, char c) {
        if (isDigit(c)) return true;
        const bool marker = token.find_first_of("eE") != std::string::npos;
        if (c == '+' || c == '-') {
            return token.empty() || (marker && (token.back() == 'e' || token.back() == 'E'));
        }
        if (c == '.') return !marker && token.find('.') == std::string::npos;
        if (c == 'e' || c == 'E') return !marker;
        return false;
    }

    void readNumber(float& target) {
        if (!good()) {
            fail = true;
            return;
        }
        if (skipws) {
            while (pos < text.size() && isSpace(text[pos])) pos++;
        }
        if (pos == text.size()) {
            fail = eof = true;
            return;
        }
        std::string token;
        while (token.size() < 20 && pos < text.size() && continues(token, text[pos])) {
            token += text[pos++];
        }
        if (pos == text.size()) eof = true;

        const size_t marker = token.find_first_of("eE");
        bool failed = token.size() == 20;
        bool digit = false;
        for (size_t i = 0; i < token.size() && i < marker; i++) digit |= isDigit(token[i]);
        if (!digit) {
            fail = true;
            return;
        }
        errno = 0;
        char* end = nullptr;
        const double d = std::strtod(token.c_str(), &end);
        failed |= end != token.c_str() + token.size();
        if (d > FLT_MAX) {
            target = FLT_MAX;
        } else if (d < -FLT_MAX) {
            target = -FLT_MAX;
        } else if (d > 0 && d < FLT_MIN) {
            target = FLT_MIN;
        } else if (d < 0 && d > -FLT_MIN) {
            target = -FLT_MIN;
        } else {
            target = static_cast<float>(d);
        }
        fail |= failed;
    }

    // An int as the standard extraction takes it, from where the model stands.
    bool readInt(int& target) {
        if (!good()) {
            fail = true;
            return false;
        }
        std::istringstream is(text.substr(pos));
        if (!skipws) is.unsetf(std::ios::skipws);
        int value;
        const bool ok = bool(is >> value);
        fail = is.fail();
        eof = is.eof();
        is.clear();
        const std::streamoff consumed = is.tellg();
        pos = consumed < 0 ? text.size() : pos + size_t(consumed);
        if (ok) target = value;
        return ok;
    }
};

std::istringstream streamOf(const std::string& text, bool skipws) {
    std::istringstream is(text);
    if (!skipws) is.unsetf(std::ios::skipws);
    return is;
}

void compareState(std::istringstream& is, const Model& model, const char* type) {
    if (is.bad()) fault(type, model.text);
    if (is.fail() != model.fail) fault("fail state differs", model.text);
    if (is.eof() != model.eof) fault("end-of-file state differs", model.text);
    const std::streamoff pos = is.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (pos != std::streamoff(model.pos)) fault("read position differs", model.text);
}

template <typename T>
std::string written(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

// Written at the default settings and read again, the value gives back the same text.
template <typename T>
void checkRoundTrip(const T& value, T copy, const std::string& input) {
    const std::string text = written(value);
    std::istringstream is(text);
    if (!(is >> copy)) fault("written text does not read back", input);
    if (written(copy) != text) fault("written text reads back different numbers", input);
}

void fuzzVector(const std::string& text, bool skipws) {
    const cVector3 start(1.25f, -2.5f, 3.75f);
    cVector3 v = start;
    std::istringstream is = streamOf(text, skipws);
    is >> v;

    Model model{text, skipws};
    cVector3 want = start;
    model.readNumber(want.x);
    model.readNumber(want.y);
    model.readNumber(want.z);
    if (!sameBits(v.x, want.x) || !sameBits(v.y, want.y) || !sameBits(v.z, want.z)) {
        fault("cVector3 numbers differ", text);
    }
    compareState(is, model, "cVector3");
    if (!is.fail() && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
        checkRoundTrip(v, start, text);
    }
}

void fuzzMatrix(const std::string& text, bool skipws) {
    const cMatrix3 start = translation(cVector3(1.25f, -2.5f, 3.75f));
    cMatrix3 m = start;
    std::istringstream is = streamOf(text, skipws);
    is >> m;

    Model model{text, skipws};
    cMatrix3 want = start;
    for (float& e : want.elements) model.readNumber(e);
    bool finite = true;
    for (int i = 0; i < 16; i++) {
        if (!sameBits(m.elements[i], want.elements[i])) fault("cMatrix3 numbers differ", text);
        finite &= std::isfinite(m.elements[i]);
    }
    compareState(is, model, "cMatrix3");
    if (!is.fail() && finite) checkRoundTrip(m, start, text);
}

void fuzzSpin(const std::string& text, bool skipws) {
    const cSpin start(0.5f, cVector3(0, 0, 1));
    cSpin spin = start;
    std::istringstream is = streamOf(text, skipws);
    is >> spin;

    Model model{text, skipws};
    float angle = start.getAngle();
    cVector3 axis = start.getAxis();
    int dimension = start.getDimension();
    model.readNumber(angle);
    model.readNumber(axis.x);
    model.readNumber(axis.y);
    model.readNumber(axis.z);
    model.readInt(dimension);
    const cVector3 got = spin.getAxis();
    if (!sameBits(spin.getAngle(), angle) || !sameBits(got.x, axis.x) || !sameBits(got.y, axis.y) ||
        !sameBits(got.z, axis.z) || spin.getDimension() != dimension) {
        fault("cSpin numbers differ", text);
    }
    compareState(is, model, "cSpin");
    if (!is.fail() && std::isfinite(angle) && std::isfinite(axis.x) && std::isfinite(axis.y) &&
        std::isfinite(axis.z)) {
        checkRoundTrip(spin, start, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool skipws = (data[0] & 1) == 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzzVector(text, skipws);
    fuzzMatrix(text, skipws);
    fuzzSpin(text, skipws);
    return 0;
}
