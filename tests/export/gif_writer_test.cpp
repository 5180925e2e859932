// SPDX-License-Identifier: MIT
// The GIF writer alone, fed frames from memory and read back with giflib: each frame's own
// palette holds its colours and, after the first, the transparent entry for what did not
// change, also when the colours fill a power of two exactly.
#include "writers.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 32;

Picture whiteFrame() {
    Picture p;
    p.width = p.height = kSide;
    p.rgb.assign(size_t(kSide) * kSide * 3, 0xFF);
    return p;
}

/// The frames giflib reads back, each composed over the one before as a player shows it.
std::vector<std::vector<unsigned char>> readBack(const std::string& path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    std::vector<std::vector<unsigned char>> frames;
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        if (gif) DGifCloseFile(gif, &code);
        return frames;
    }
    std::vector<unsigned char> canvas(size_t(gif->SWidth) * gif->SHeight * 3, 0);
    for (int k = 0; k < gif->ImageCount; k++) {
        const SavedImage& image = gif->SavedImages[k];
        GraphicsControlBlock control;
        DGifSavedExtensionToGCB(gif, k, &control);
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                if (!map || index >= map->ColorCount) return {};
                const size_t at = (size_t(d.Top + y) * gif->SWidth + d.Left + x) * 3;
                canvas[at] = map->Colors[index].Red;
                canvas[at + 1] = map->Colors[index].Green;
                canvas[at + 2] = map->Colors[index].Blue;
            }
        frames.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return frames;
}

// A second frame that changes n pixels to n colours of their own, around every power of two
// up to the 255 a palette holds beside its transparent entry: both frames come back exactly.
TEST(GifWriter, EveryColourCountComesBackExactly) {
    for (const int n : {1, 2, 3, 4, 7, 8, 9, 16, 31, 32, 64, 127, 128, 129, 254, 255}) {
        SCOPED_TRACE(std::to_string(n) + " colours");
        char path[] = "/tmp/orbitrel-gif-test-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        FILE* file = fdopen(fd, "w+b");
        std::string error;
        std::unique_ptr<MovieWriter> movie = openGif(file, kSide, kSide, error);
        ASSERT_TRUE(movie) << error;
        const Picture first = whiteFrame();
        Picture second = whiteFrame();
        // Spread over the frame, so that the changed rectangle holds unchanged pixels too.
        for (int k = 0; k < n; k++) {
            const size_t at = size_t(k * 4 + 1) * 3;
            second.rgb[at] = static_cast<unsigned char>(k);
            second.rgb[at + 1] = static_cast<unsigned char>(255 - k);
            second.rgb[at + 2] = static_cast<unsigned char>(k * 7);
        }
        EXPECT_EQ(movie->add(first), "");
        EXPECT_EQ(movie->add(second), "");
        EXPECT_EQ(movie->finish(), "");
        movie.reset();
        std::fclose(file);
        const std::vector<std::vector<unsigned char>> frames = readBack(path);
        unlink(path);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_TRUE(frames[0] == first.rgb);
        EXPECT_TRUE(frames[1] == second.rgb);
    }
}

}  // namespace
