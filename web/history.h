// SPDX-License-Identifier: MIT
// What the figure has gone through since the address's start, and the words of orbitrel-export
// (freq, seed, keys, frames) that lead a fresh viewer to the same picture, in as few keys as the
// figure allows.
#ifndef ORBITREL_WEB_HISTORY_H
#define ORBITREL_WEB_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kMostKeys = 4095;           // characters of keys that a link carries
constexpr uint64_t kMostFrames = 100000000;  // frames in one count, and in frames=N

/// A link's words. freq is given where it differs from the address's own; seed always.
struct LinkWords {
    bool freqGiven = false;
    double freq[3] = {0, 0, 0};
    uint32_t seed = 0;
    std::string keys;
    uint64_t frames = 0;
};

/// Forgets everything: the figure is at the address's start (its frequencies and seed set).
void historyClear();

/// Frames drawn or passed over, each having added the present time step to the figure's time.
void historyFrames(uint64_t frames);

/// Types a key that draws nothing (2, 3, z, Z, r, a) into the viewer and keeps what it changed.
void historyKey(unsigned char key);

/// Types the key as historyKey does where the link then still holds its keys, with one frame
/// more drawn; otherwise leaves the figure as it was and returns false.
bool historyTryKey(unsigned char key, bool frameShown);

/// The words that make the picture on the canvas (the frame drawn last, or with no frame shown
/// yet the one to come), with moreFrames frames more drawn.
LinkWords historyWords(bool frameShown, uint64_t moreFrames = 0);

/// Whether the link still holds its keys with moreFrames frames more drawn.
bool historyFits(bool frameShown, uint64_t moreFrames);

/// Whether moreFrames frames more could lengthen the keys at all (after an r, where a run of
/// frames then counts apart; or where the last run's frames beyond kMostFrames, which the keys
/// count, are spelled longer); a quick test before historyFits.
bool historyMayGrow(bool frameShown, uint64_t moreFrames);

#endif
