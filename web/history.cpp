// SPDX-License-Identifier: MIT
// The figure's history in the export tool's words. Frames add the time step of the frequencies
// they are drawn with, so frames before and after an r count apart, unless the r leaves the step
// as it was; r presses that come before every frame only choose the frequencies and the
// generator's state, which freq and seed give at once; and of the first run of r presses that is
// typed, only the last counts, from the state before it. Zoom keys count by their projections.
#include "history.h"

#include "figure.h"
#include "keyboard.h"
#include "state.h"
#include "window.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" void layerGetMatrix(GLenum name, GLfloat* out);  // gl_layer.h

namespace {

// A run of frames, each of which added step to the figure's time; or an r, with the generator's
// state before it, the frequencies it drew and the time step they give.
struct Step {
    bool newFrequencies;
    uint64_t frames;
    double step;
    uint32_t stateBefore;
    double freq[3];
};

std::vector<Step> steps;

// The zoom keys as typed, less each pair that undid itself to the bit, so that they give the
// zoom exactly; and the keys a link writes, those or as many plain z or Z as they add up to,
// where that zoom gives the same projections to the bit.
std::string typedZoom;
std::vector<double> typedZoomBefore;  // the zoom before each of typedZoom
std::string zoomWords;

// The time step of the present frequencies, with the viewer left as it was.
double presentStep() {
    const ViewerState kept = ViewerState::capture();
    updateTimeStep();
    const double step = timeStep;
    kept.restore();
    return step;
}

// The zoom that these keys give from 1, by the keyboard's own arithmetic, with the viewer left
// as it was.
double zoomAfter(const std::string& keys) {
    const ViewerState kept = ViewerState::capture();
    zoom = 1.0;
    for (const char key : keys) keyboard(static_cast<unsigned char>(key), 0, 0);
    const double reached = zoom;
    kept.restore();
    setProjection(zoom);
    return reached;
}

std::array<GLfloat, 16> projection(double zoomFactor) {
    setProjection(zoomFactor);
    std::array<GLfloat, 16> m;
    layerGetMatrix(GL_PROJECTION_MATRIX, m.data());
    return m;
}

// Two zooms draw the same pictures where both views' matrices have the same bits.
bool sameProjections(double a, double b) {
    const ViewerState kept = ViewerState::capture();
    bool same = true;
    for (const bool perspective : {true, false}) {
        perspectiveView = perspective;
        const std::array<GLfloat, 16> ma = projection(a), mb = projection(b);
        same = same && std::memcmp(ma.data(), mb.data(), sizeof ma) == 0;
    }
    kept.restore();
    setProjection(zoom);
    return same;
}

void zoomKey(unsigned char key) {
    const double before = zoom;
    keyboard(key, 0, 0);
    const char undoes = key == 'z' ? 'Z' : 'z';
    if (!typedZoom.empty() && typedZoom.back() == undoes && zoom == typedZoomBefore.back()) {
        typedZoom.pop_back();
        typedZoomBefore.pop_back();
    } else {
        typedZoom += static_cast<char>(key);
        typedZoomBefore.push_back(before);
    }
    const long net = std::count(typedZoom.begin(), typedZoom.end(), 'z') -
                     std::count(typedZoom.begin(), typedZoom.end(), 'Z');
    const std::string plain(static_cast<size_t>(std::labs(net)), net > 0 ? 'z' : 'Z');
    zoomWords = plain.size() < typedZoom.size() && sameProjections(zoomAfter(plain), zoom)
                    ? plain
                    : typedZoom;
}

// Frames drawn with the present step: the last run's, unless an r came after it.
void addFrames(std::vector<Step>& steps, uint64_t frames) {
    if (!steps.empty() && !steps.back().newFrequencies)
        steps.back().frames += frames;
    else
        steps.push_back({false, frames, presentStep(), 0, {0, 0, 0}});
}

// N frames as a count (N), or as spaces where they are as short.
void appendFrames(std::string& keys, uint64_t frames) {
    for (; frames > kMostFrames; frames -= kMostFrames)
        keys += "(" + std::to_string(kMostFrames) + ")";
    if (frames <= 2)
        keys.append(frames, ' ');
    else
        keys += "(" + std::to_string(frames) + ")";
}

}  // namespace

void historyClear() {
    steps.clear();
    typedZoom.clear();
    typedZoomBefore.clear();
    zoomWords.clear();
}

void historyFrames(uint64_t frames) {
    if (frames > 0) addFrames(steps, frames);
}

void historyKey(unsigned char key) {
    if (key == 'z' || key == 'Z') {
        zoomKey(key);
        return;
    }
    const uint32_t stateBefore = randomizer.state;
    keyboard(key, 0, 0);
    if (key == 'r') steps.push_back({true, 0, presentStep(), stateBefore, {freqX, freqY, freqZ}});
}

bool historyTryKey(unsigned char key, bool frameShown) {
    const std::vector<Step> keptSteps = steps;
    const std::string keptTyped = typedZoom, keptWords = zoomWords;
    const std::vector<double> keptBefore = typedZoomBefore;
    const ViewerState kept = ViewerState::capture();
    historyKey(key);
    if (historyFits(frameShown, 1)) return true;
    steps = keptSteps;
    typedZoom = keptTyped;
    zoomWords = keptWords;
    typedZoomBefore = keptBefore;
    kept.restore();
    setProjection(zoom);
    return false;
}

LinkWords historyWords(bool frameShown, uint64_t moreFrames) {
    std::vector<Step> all = steps;
    if (moreFrames > 0) addFrames(all, moreFrames);
    // The frame on the canvas was drawn before its own step was added, and the tool writes the
    // frame after the ones it moves on: that frame is not among them.
    if (frameShown || moreFrames > 0)
        for (auto step = all.rbegin(); step != all.rend(); ++step)
            if (!step->newFrequencies) {
                step->frames--;
                break;
            }

    // r presses between two runs of the same step go before the first, which then takes the
    // second's frames too; so do those at the end where they leave the step of the last run.
    std::vector<Step> line;
    auto lastRun = [&line]() {
        for (size_t i = line.size(); i-- > 0;)
            if (!line[i].newFrequencies) return i;
        return line.size();
    };
    for (const Step& step : all) {
        if (step.frames == 0 && !step.newFrequencies) continue;
        const size_t run = lastRun();
        if (!step.newFrequencies && run < line.size() && line[run].step == step.step) {
            Step merged = line[run];
            merged.frames += step.frames;
            line.erase(line.begin() + static_cast<long>(run));
            line.push_back(merged);
        } else {
            line.push_back(step);
        }
    }
    const size_t run = lastRun();
    if (run + 1 < line.size() && line.back().step == line[run].step) {
        const Step moved = line[run];
        line.erase(line.begin() + static_cast<long>(run));
        line.push_back(moved);
    }

    LinkWords words;
    size_t first = 0;
    while (first < line.size() && line[first].newFrequencies) first++;
    if (first > 0) {
        words.freqGiven = true;
        std::copy(line[first - 1].freq, line[first - 1].freq + 3, words.freq);
    }
    words.keys = perspectiveView ? "" : "2";
    words.keys += zoomWords;
    words.seed = randomizer.state;
    size_t end = line.size();
    if (end > first && !line.back().newFrequencies) {
        words.frames = line.back().frames;
        end--;
    }
    bool seeded = false;
    for (size_t i = first; i < end; i++) {
        if (!line[i].newFrequencies) {
            appendFrames(words.keys, line[i].frames);
            continue;
        }
        if (!seeded) {
            while (i + 1 < end && line[i + 1].newFrequencies) i++;
            words.seed = line[i].stateBefore;
            seeded = true;
        }
        words.keys += 'r';
    }
    if (words.frames > kMostFrames) {
        appendFrames(words.keys, words.frames - kMostFrames);
        words.frames = kMostFrames;
    }
    return words;
}

bool historyFits(bool frameShown, uint64_t moreFrames) {
    return historyWords(frameShown, moreFrames).keys.size() <= kMostKeys;
}

bool historyMayGrow(bool frameShown, uint64_t moreFrames) {
    if (steps.empty() || steps.back().newFrequencies) return true;
    // frames=N takes up to kMostFrames; the keys count the rest, whose spelling lengthens as
    // its counts gain digits (1, 2, (3), ... (10)), not only at each multiple of kMostFrames.
    const auto spelled = [](uint64_t frames) {
        std::string keys;
        if (frames > kMostFrames) appendFrames(keys, frames - kMostFrames);
        return keys.size();
    };
    const uint64_t written = steps.back().frames - (frameShown ? 1 : 0);
    return spelled(written) != spelled(written + moreFrames);
}
