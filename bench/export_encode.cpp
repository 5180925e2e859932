// SPDX-License-Identifier: MIT
// The export tool's movie writers alone, fed frames held in memory: how long encoding takes
// with no drawing and no read-back before it. Prints the seconds from opening the movie to
// its completion.
//
//     orbitrel_export_encode FORMAT FOLDER COUNT OUTPUT [--after-go]
//
// FOLDER holds COUNT binary PPM frames named 0.ppm, 1.ppm, ... of one size. With --after-go it
// prints "ready" once the frames are in memory and starts at the first line on its standard
// input, so that another process can be started beside it at the same moment.
#include "cleanup.h"
#include "options.h"
#include "writers.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool readPpm(const std::string& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != 255) return false;
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
    return bool(in);
}

}  // namespace

int main(int argc, char** argv) {
    const bool afterGo = argc == 6 && std::string(argv[5]) == "--after-go";
    if (argc != 5 && !afterGo) {
        std::fprintf(stderr,
                     "usage: orbitrel_export_encode FORMAT FOLDER COUNT OUTPUT [--after-go]\n");
        return 2;
    }
    const std::string name = argv[1];
    const Format format = name == "gif"    ? Format::gif
                          : name == "webp" ? Format::webp
                          : name == "webm" ? Format::webm
                                           : Format::mp4;
    std::vector<Picture> frames(std::stoul(argv[3]));
    for (size_t k = 0; k < frames.size(); k++)
        if (!readPpm(std::string(argv[2]) + "/" + std::to_string(k) + ".ppm", frames[k])) {
            std::fprintf(stderr, "orbitrel_export_encode: cannot read frame %zu\n", k);
            return 1;
        }
    installCleanup();
    FILE* out = std::fopen(argv[4], "w+b");
    if (!out) {
        std::perror(argv[4]);
        return 1;
    }
    if (afterGo) {
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::unique_ptr<MovieWriter> movie =
        openMovie(format, out, argv[4], frames[0].width, frames[0].height, error);
    for (size_t k = 0; movie && error.empty() && k < frames.size(); k++)
        error = movie->add(frames[k]);
    if (movie && error.empty()) error = movie->finish();
    movie.reset();
    if (std::fclose(out) != 0 && error.empty()) error = std::strerror(errno);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!error.empty()) {
        std::fprintf(stderr, "orbitrel_export_encode: %s\n", error.c_str());
        return 1;
    }
    std::printf("%.4f\n", took.count());
    return 0;
}
