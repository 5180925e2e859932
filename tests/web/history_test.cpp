// SPDX-License-Identifier: MIT
// The link's words against the viewer itself: after random runs of frames, r presses, views and
// zoom keys, the words, typed into a fresh viewer as orbitrel-export types them, must give the
// same figure time to the bit, the same frequencies, generator state, view and projection, and
// keys that the link can hold.
#include "history.h"
#include "figure.h"
#include "keyboard.h"
#include "state.h"
#include "support/glrecorder.h"
#include "window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

// The projection as the page's layer would hold it, in floats: the last projection call's
// arguments, each rounded to float as the layer's matrices are.
extern "C" void layerGetMatrix(GLenum, GLfloat* out) {
    for (int i = 0; i < 16; i++) out[i] = 0;
    for (auto call = glCalls.rbegin(); call != glCalls.rend(); ++call)
        if (call->name == "gluPerspective" || call->name == "glOrtho") {
            out[0] = call->name == "glOrtho" ? 1.0f : 2.0f;
            for (size_t i = 0; i < call->args.size(); i++) out[1 + i] = GLfloat(call->args[i]);
            return;
        }
}

namespace {

struct Figure {
    double time, freq[3];
    uint32_t state;
    bool perspective;
    GLfloat projection[16];
};

Figure figureNow(double time) {
    clearGlCalls();
    setProjection(zoom);
    Figure f{time, {freqX, freqY, freqZ}, randomizer.state, perspectiveView, {}};
    layerGetMatrix(GL_PROJECTION_MATRIX, f.projection);
    return f;
}

void start(const double (&freq)[3], uint32_t seed) {
    freqX = freq[0];
    freqY = freq[1];
    freqZ = freq[2];
    figureTime = 0;
    zoom = 1.0;
    perspectiveView = true;
    animating = true;
    randomizer.setSeed(seed);
    setProjection(zoom);
    historyClear();
}

// The words typed as the export tool types them: the frequencies, the seed, each key or count
// of frames, then frames=N, after which the figure is drawn at the figure's time.
Figure replay(const LinkWords& words, const double (&startFreq)[3]) {
    start(words.freqGiven ? words.freq : startFreq, words.seed);
    const std::string& keys = words.keys;
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] == ' ') {
            advanceFrames(1);
        } else if (keys[i] == '(') {
            const size_t close = keys.find(')', i);
            EXPECT_NE(close, std::string::npos) << keys;
            const uint64_t count = std::stoull(keys.substr(i + 1, close - i - 1));
            EXPECT_LE(count, kMostFrames);
            advanceFrames(count);
            i = close;
        } else {
            EXPECT_NE(std::string("23zZr").find(keys[i]), std::string::npos) << keys;
            keyboard(static_cast<unsigned char>(keys[i]), 0, 0);
        }
    }
    EXPECT_LE(words.frames, kMostFrames);
    advanceFrames(words.frames);
    return figureNow(figureTime);
}

void expectSame(const Figure& shown, const Figure& made, const std::string& what) {
    EXPECT_EQ(std::memcmp(&shown.time, &made.time, sizeof shown.time), 0)
        << what << ": time " << shown.time << " against " << made.time;
    for (int i = 0; i < 3; i++) EXPECT_EQ(shown.freq[i], made.freq[i]) << what;
    EXPECT_EQ(shown.state, made.state) << what;
    EXPECT_EQ(shown.perspective, made.perspective) << what;
    EXPECT_EQ(std::memcmp(shown.projection, made.projection, sizeof shown.projection), 0) << what;
}

// A random visit: runs of frames (mostly short, now and then long), r presses, views and zoom
// keys, with the frame on the canvas or the one to come; keys through the page's own refusal.
TEST(HistoryTest, WordsMakeTheFigureOfRandomVisits) {
    std::mt19937 random(27);
    const double defaults[3] = {5, 3, 7};
    int leftOut = 0;
    for (int trial = 0; trial < 3000; trial++) {
        const bool own = random() % 2;
        const double startFreq[3] = {own ? double(1 + random() % 99) : 5,
                                     own ? double(1 + random() % 99) : 3,
                                     own ? double(1 + random() % 99) : 7};
        start(own ? startFreq : defaults, static_cast<uint32_t>(random()));
        const bool frameShown = random() % 2;
        // Now and then a visit long enough to fill the link.
        const int events = trial % 300 == 0 ? 6000 : 1 + int(random() % 40);
        double shownTime = 0;
        bool drawn = false;
        for (int e = 0; e < events; e++) {
            const unsigned kind = random() % 10;
            if (kind < 4) {
                const uint64_t frames = random() % 8 == 0 ? 1 + random() % 1000 : 1 + random() % 3;
                advanceFrames(frames - 1);
                shownTime = figureTime;
                advanceFrames(1);
                historyFrames(frames);
                drawn = true;
            } else {
                const char key = "rrr23zZ"[random() % 7];
                const Figure before = figureNow(figureTime);
                if (!historyTryKey(static_cast<unsigned char>(key), frameShown && drawn)) {
                    expectSame(before, figureNow(figureTime), "a key left out changes nothing");
                    leftOut++;
                } else {
                    EXPECT_TRUE(historyFits(frameShown && drawn, 1))
                        << "a key taken leaves room for the next frame, trial " << trial;
                }
            }
        }
        const bool shown = frameShown && drawn;
        const Figure canvas = figureNow(shown ? shownTime : figureTime);
        const LinkWords words = historyWords(shown);
        const std::string what = "trial " + std::to_string(trial) + ": keys '" +
                                 words.keys.substr(0, 120) + "' (" +
                                 std::to_string(words.keys.size()) + " characters), frames " +
                                 std::to_string(words.frames);
        EXPECT_LE(words.keys.size(), kMostKeys) << what;
        expectSame(canvas, replay(words, own ? startFreq : defaults), what);
        if (HasFailure()) return;
    }
    EXPECT_GT(leftOut, 0) << "no visit filled the link";
}

// The link holds kMostKeys characters of keys, the last of them too.
TEST(HistoryTest, KeysFillTheLinkToItsLastCharacter) {
    const double defaults[3] = {5, 3, 7};
    for (const bool frameShown : {false, true}) {
        SCOPED_TRACE(frameShown ? "a frame shown" : "no frame yet");
        start(defaults, 1);
        if (frameShown) historyFrames(1);
        size_t typed = 0;
        while (historyTryKey('z', frameShown)) typed++;
        EXPECT_EQ(typed, kMostKeys);
        EXPECT_EQ(historyWords(frameShown).keys, std::string(kMostKeys, 'z'));
    }
}

// historyMayGrow is the quick test before historyFits: wherever more frames lengthen the keys it
// must say so, at the counts where frames=N overflows into the keys above all.
TEST(HistoryTest, MayGrowWhereMoreFramesLengthenTheKeys) {
    const double defaults[3] = {5, 3, 7};
    for (const uint64_t base : {uint64_t{0}, kMostFrames, 2 * kMostFrames})
        for (uint64_t offset = 0; offset < 5; offset++)
            for (const bool frameShown : {false, true})
                for (const uint64_t more : {uint64_t{1}, uint64_t{2}}) {
                    const uint64_t frames = base + offset;
                    if (frames == 0 && frameShown) continue;
                    start(defaults, 1);
                    historyFrames(frames);
                    const bool grows = historyWords(frameShown, more).keys.size() !=
                                       historyWords(frameShown).keys.size();
                    EXPECT_TRUE(!grows || historyMayGrow(frameShown, more))
                        << frames << " frames, " << more << " more, frame shown " << frameShown;
                }
}

// The history tries keys and puts the viewer back through ViewerState: a global added to the
// viewer's headers and left out of it would be missed with no error.
TEST(ViewerStateTest, KeepsEveryGlobalOfTheViewersHeaders) {
    std::set<std::string> declared;
    const std::regex declaration(R"(^extern\s+(?!"C"|const\b)[\w:<>]+\s+([^;]+);)");
    for (const auto& entry : std::filesystem::directory_iterator(ORBITREL_VIEWER_DIR)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, declaration)) continue;
            std::stringstream names(match[1].str());
            for (std::string name; std::getline(names, name, ',');)
                declared.insert(std::regex_replace(name, std::regex(R"(^\s+|\s+$)"), ""));
        }
    }
    const std::set<std::string> kept(kViewerStateNames, kViewerStateNames + kViewerStateCount);
    EXPECT_GE(declared.size(), 20u) << "the headers' globals were not found";
    EXPECT_EQ(kept, declared);
}

TEST(ViewerStateTest, RestorePutsBackWhatAKeyChanged) {
    const double defaults[3] = {5, 3, 7};
    start(defaults, 11);
    figureTime = 12.5;
    const ViewerState before = ViewerState::capture();
    for (const char key : std::string("r2zzr")) keyboard(static_cast<unsigned char>(key), 0, 0);
    figureTime = 99;
    before.restore();
    const ViewerState after = ViewerState::capture();
    EXPECT_EQ(std::memcmp(&after.figureTime, &before.figureTime, sizeof(double)), 0);
    EXPECT_EQ(after.freqX, 5);
    EXPECT_EQ(after.freqZ, 7);
    EXPECT_EQ(after.zoom, 1.0);
    EXPECT_TRUE(after.perspectiveView);
    EXPECT_EQ(after.randomizer.state, before.randomizer.state);
    EXPECT_EQ(after.timeStep, before.timeStep);
}

}  // namespace
