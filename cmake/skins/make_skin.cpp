// make_skin: draws one skin bitmap for a machine's Windows resources.
//
//   make_skin OUT.bmp WIDTH HEIGHT DESIGN RRGGBB
//
// DESIGN is "panel" (the machine's box: a shaded face with a border and an accent line) or
// "led" (a lamp strip: a dark body with a glowing lamp). Every colour is a shade of RRGGBB
// from a 256-entry palette (black through the colour to white), written as an uncompressed
// 8-bit bottom-up bitmap. Built for the build machine and run while building the DLLs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

// Palette entry i: black at 0, the base colour at 128, white at 255.
Rgb Shade(const Rgb& base, int i) {
    auto ramp = [i](int c) {
        return i <= 128 ? c * i / 128 : c + (255 - c) * (i - 128) / 127;
    };
    return {ramp(base.r), ramp(base.g), ramp(base.b)};
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Rows are top-down here (row 0 is the top) and turned over when written.
using Picture = std::vector<std::vector<uint8_t>>;

Picture Panel(int w, int h) {
    Picture p(h, std::vector<uint8_t>(w));
    for (int y = 0; y < h; ++y) {
        const int face = 170 - 60 * y / (h > 1 ? h - 1 : 1);  // lit from above
        for (int x = 0; x < w; ++x) p[y][x] = static_cast<uint8_t>(face);
    }
    for (int x = 0; x < w; ++x) {
        p[1][x] = 220;              // bevel highlight
        p[h - 6][x] = 235;          // accent line over the foot
        p[h - 5][x] = 70;
    }
    for (int y = 0; y < h; ++y) p[y][1] = 215;
    for (int x = 0; x < w; ++x) p[0][x] = p[h - 1][x] = 30;  // border
    for (int y = 0; y < h; ++y) p[y][0] = p[y][w - 1] = 30;
    return p;
}

Picture Led(int w, int h) {
    Picture p(h, std::vector<uint8_t>(w, 28));
    const int cx = w / 2, cy = h / 2;
    const int rx = w / 2 - 2, ry = h / 2 - 2;
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            // Elliptic distance from the centre, 0 at the middle, 256 at the lamp's edge.
            const int dx = (x - cx) * 256 / (rx > 0 ? rx : 1);
            const int dy = (y - cy) * 256 / (ry > 0 ? ry : 1);
            const int d2 = (dx * dx + dy * dy) / 256;
            if (d2 < 256) p[y][x] = static_cast<uint8_t>(250 - d2 * 120 / 256);
        }
    }
    for (int x = 0; x < w; ++x) p[0][x] = p[h - 1][x] = 12;
    for (int y = 0; y < h; ++y) p[y][0] = p[y][w - 1] = 12;
    return p;
}

std::vector<uint8_t> Bitmap(const Picture& picture, const Rgb& base) {
    const int h = static_cast<int>(picture.size());
    const int w = static_cast<int>(picture[0].size());
    const uint32_t stride = (static_cast<uint32_t>(w) + 3u) & ~3u;
    const uint32_t paletteBytes = 256 * 4;
    const uint32_t offset = 14 + 40 + paletteBytes;
    const uint32_t imageBytes = stride * static_cast<uint32_t>(h);

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageBytes);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);                          // BITMAPINFOHEADER
    Put32(out, static_cast<uint32_t>(w));
    Put32(out, static_cast<uint32_t>(h));    // positive: bottom-up rows
    Put16(out, 1);                           // planes
    Put16(out, 8);                           // bits per pixel
    Put32(out, 0);                           // uncompressed
    Put32(out, imageBytes);
    Put32(out, 2835);                        // 72 dpi
    Put32(out, 2835);
    Put32(out, 256);                         // palette entries
    Put32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = Shade(base, i);
        out.push_back(static_cast<uint8_t>(c.b));
        out.push_back(static_cast<uint8_t>(c.g));
        out.push_back(static_cast<uint8_t>(c.r));
        out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        out.insert(out.end(), picture[y].begin(), picture[y].end());
        out.insert(out.end(), stride - static_cast<uint32_t>(w), 0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: make_skin OUT.bmp WIDTH HEIGHT panel|led RRGGBB\n");
        return 2;
    }
    const int w = std::atoi(argv[2]);
    const int h = std::atoi(argv[3]);
    const std::string design = argv[4];
    const long rgb = std::strtol(argv[5], nullptr, 16);
    if (w < 8 || h < 8 || w > 4096 || h > 4096 || std::strlen(argv[5]) != 6 ||
        (design != "panel" && design != "led")) {
        std::fprintf(stderr, "make_skin: bad size, design or colour\n");
        return 2;
    }
    const Rgb base{static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                   static_cast<int>(rgb & 0xFF)};
    const std::vector<uint8_t> bytes = Bitmap(design == "panel" ? Panel(w, h) : Led(w, h), base);

    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "make_skin: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
