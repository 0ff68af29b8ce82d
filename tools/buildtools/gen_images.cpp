// Draws the launcher's game thumbnail and logo: original procedural art, written as PNG.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An RGBA canvas, four bytes a pixel, row by row from the top. It starts all zero, which is fully
// transparent.
struct Image {
    int w, h;
    std::vector<uint8_t> px;
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0) {}
    // Pixels outside the canvas are dropped, so shapes may overhang the edges. Alpha is stored,
    // not blended: a later pixel replaces an earlier one, and drawing order decides what shows.
    void put(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    // The right and bottom edges are exclusive, so x1 - x0 is the width; an empty or reversed
    // range draws nothing.
    void rect(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(x, y, r, g, b, a);
    }
};

// Block glyphs on a 5x7 grid, enough for the title.
const char* glyph(char c) {
    // Each string is seven rows of five digits, top row first; a character without a case comes
    // out blank.
    switch (c) {
    case 'K': return "10001100101010011000101001001010001";
    case 'O': return "01110100011000110001100011000101110";
    case 'R': return "11110100011000111110101001001010001";
    case 'V': return "10001100011000110001100010101000100";
    case 'A': return "01110100011000111111100011000110001";
    case 'L': return "10000100001000010000100001000011111";
    case 'I': return "01110001000010000100001000010001110";
    case 'S': return "01111100001000001110000010000111110";
    case '6': return "00110010001000011110100011000101110";
    case '4': return "00010001100101010010111110001000010";
    default: return "00000000000000000000000000000000000";
    }
}

// Draws each set grid cell as a block one pixel short on the right and bottom, which leaves thin
// gaps: cell 14 gives 13x13 blocks. A character advances six cells, five for the glyph and one for
// spacing, and a space only advances.
void text(Image& img, const std::string& s, int x, int y, int cell, uint8_t r, uint8_t g, uint8_t b) {
    for (char c : s) {
        if (c != ' ') {
            const char* bits = glyph(c);
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (bits[gy * 5 + gx] == '1')
                        img.rect(x + gx * cell, y + gy * cell, x + (gx + 1) * cell - 1, y + (gy + 1) * cell - 1, r, g,
                                 b);
        }
        x += 6 * cell;
    }
}

void thumbnail(Image& img) {
    // Night sky over a ring seen from above: ropes, turnbuckles, canvas.
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            float t = float(y) / img.h;
            img.put(x, y, uint8_t(30 + 40 * t), uint8_t(20 + 20 * t), uint8_t(60 + 80 * (1 - t)));
        }
    // From here on the coordinates assume a 512x512 canvas: 96 to 416 is a 320-pixel square
    // centred on 256.
    int c0 = 96, c1 = 416;
    img.rect(c0, c0, c1, c1, 200, 190, 170);
    // The ropes step outwards by ten pixels, from 84..428 to 64..448, with the middle one white
    // and the others red.
    for (int i = 0; i < 3; ++i) {
        int o = c0 - 12 - i * 10;
        int e = c1 + 12 + i * 10;
        uint8_t r = i == 1 ? 240 : 200, g = i == 1 ? 240 : 40, b = i == 1 ? 240 : 40;
        img.rect(o, o, e, o + 4, r, g, b);
        img.rect(o, e - 4, e, e, r, g, b);
        img.rect(o, o, o + 4, e, r, g, b);
        img.rect(e - 4, o, e, e, r, g, b);
    }
    // Drawn after the ropes so that the posts cover the outermost rope's corners: the first spans
    // 56 to 72, over the corner at 64.
    const int posts[4][2] = {{c0 - 40, c0 - 40}, {c1 + 24, c0 - 40}, {c0 - 40, c1 + 24}, {c1 + 24, c1 + 24}};
    for (auto& p : posts) img.rect(p[0], p[1], p[0] + 16, p[1] + 16, 60, 60, 70);
    // Half the text's size is taken from the centre, which gives x = 130 and y = 207.
    text(img, "K64", 256 - 3 * 6 * 14 / 2, 256 - 7 * 14 / 2, 14, 150, 20, 30);
}

void logo(Image& img) {
    // Transparent background, a two-tone title with a drop shadow.
    text(img, "KORVALIS 64", 44, 60, 18, 20, 10, 30);
    // Must follow the shadow, since it overwrites the pixels they share.
    text(img, "KORVALIS 64", 36, 50, 18, 235, 190, 60);
    img.rect(36, 50 + 7 * 18 + 20, 1164, 50 + 7 * 18 + 32, 190, 40, 50);
}

// The last argument is the row stride in bytes; stb returns 0 on failure.
bool write(const Image& img, const char* path) {
    return stbi_write_png(path, img.w, img.h, 4, img.px.data(), img.w * 4) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zarn_gen_images <thumbnail.png> <logo.png>\n");
        return 2;
    }
    Image thumb(512, 512), lg(1200, 334);
    thumbnail(thumb);
    logo(lg);
    if (!write(thumb, argv[1]) || !write(lg, argv[2])) {
        std::fprintf(stderr, "zarn_gen_images: write failed\n");
        return 1;
    }
    return 0;
}
