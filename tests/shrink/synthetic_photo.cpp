#include "synthetic_photo.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tavorin::synthetic {

namespace {

struct Colour {
    float r, g, b;
};

struct Blob {
    float cx, cy, rx, ry, edge;  // edge: width of the soft border, relative
    Colour colour;
};

struct Stroke {
    float x1, y1, x2, y2, width;
};

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

float lattice(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    return static_cast<float>(hash(x, y, seed) & 0xffff) / 65535.0f - 0.5f;
}

// Value noise in picture-relative units: one lattice step is `cell`.
float valueNoise(float u, float v, float cell, std::uint32_t seed) {
    const float fx = u / cell, fy = v / cell;
    const auto ix = static_cast<std::uint32_t>(fx), iy = static_cast<std::uint32_t>(fy);
    const float tx = smoothstep(0, 1, fx - ix), ty = smoothstep(0, 1, fy - iy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

}  // namespace

RgbImage photo(int width, int height, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    auto colour = [&] { return Colour{255 * unit(rng), 255 * unit(rng), 255 * unit(rng)}; };

    const Colour top = colour(), bottom = colour();
    const float horizon = 0.3f + 0.4f * unit(rng);
    const float phase1 = 6.3f * unit(rng), phase2 = 6.3f * unit(rng);
    std::vector<Blob> blobs(10 + rng() % 8);
    for (Blob& b : blobs) {
        b = {unit(rng), unit(rng), 0.03f + 0.2f * unit(rng), 0.03f + 0.25f * unit(rng),
             unit(rng) < 0.5f ? 0.001f : 0.02f * unit(rng), colour()};
        if (unit(rng) < 0.3f) b.colour = {25 * unit(rng), 25 * unit(rng), 25 * unit(rng)};
    }
    std::vector<Stroke> strokes(4 + rng() % 4);
    for (Stroke& s : strokes) s = {unit(rng), unit(rng), unit(rng), unit(rng), 0.001f + 0.003f * unit(rng)};

    // Layer by layer, each blob and stroke over its own bounding box only.
    std::vector<Colour> canvas(static_cast<std::size_t>(width) * height);
    auto at = [&](int x, int y) -> Colour& { return canvas[static_cast<std::size_t>(y) * width + x]; };
    auto u = [&](int x) { return (x + 0.5f) / width; };
    auto v = [&](int y) { return (y + 0.5f) / height; };
    auto columns = [&](float from, float to) {
        return std::pair{std::clamp(static_cast<int>(from * width) - 1, 0, width),
                         std::clamp(static_cast<int>(to * width) + 2, 0, width)};
    };
    auto rows = [&](float from, float to) {
        return std::pair{std::clamp(static_cast<int>(from * height) - 1, 0, height),
                         std::clamp(static_cast<int>(to * height) + 2, 0, height)};
    };

    for (int y = 0; y < height; ++y) {
        const float t = smoothstep(horizon - 0.05f, horizon + 0.05f, v(y));
        for (int x = 0; x < width; ++x) {
            const float shade = 0.85f + 0.15f * std::cos(3 * u(x) + phase1) * std::cos(4 * v(y) + phase2);
            at(x, y) = {(top.r + (bottom.r - top.r) * t) * shade, (top.g + (bottom.g - top.g) * t) * shade,
                        (top.b + (bottom.b - top.b) * t) * shade};
        }
    }
    for (const Blob& b : blobs) {
        const float reachX = b.rx + 2 * b.edge, reachY = b.ry + 2 * b.edge * b.ry / b.rx;
        const auto [x0, x1] = columns(b.cx - reachX, b.cx + reachX);
        const auto [y0, y1] = rows(b.cy - reachY, b.cy + reachY);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float dx = (u(x) - b.cx) / b.rx, dy = (v(y) - b.cy) / b.ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = 1 - smoothstep(1 - b.edge / b.rx, 1 + b.edge / b.rx, d);
                Colour& c = at(x, y);
                c = {c.r + (b.colour.r - c.r) * a, c.g + (b.colour.g - c.g) * a, c.b + (b.colour.b - c.b) * a};
            }
    }
    const float aspect = static_cast<float>(height) / width;
    for (const Stroke& s : strokes) {
        const auto [x0, x1] = columns(std::min(s.x1, s.x2) - s.width, std::max(s.x1, s.x2) + s.width);
        const auto [y0, y1] = rows(std::min(s.y1, s.y2) - s.width / aspect, std::max(s.y1, s.y2) + s.width / aspect);
        const float ex = s.x2 - s.x1, ey = (s.y2 - s.y1) * aspect;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float px = u(x) - s.x1, py = (v(y) - s.y1) * aspect;
                const float k = std::clamp((px * ex + py * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
                if (std::hypot(px - k * ex, py - k * ey) < s.width) {
                    Colour& c = at(x, y);
                    c = {c.r * 0.15f, c.g * 0.15f, c.b * 0.15f};
                }
            }
    }

    RgbImage image{width, height, std::vector<std::uint8_t>(canvas.size() * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float texture = 40 * valueNoise(u(x), v(y), 0.012f, seed) + 20 * valueNoise(u(x), v(y), 0.004f, seed + 1);
            const float grain = 12 * lattice(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed + 2);
            const Colour& c = at(x, y);
            std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r + texture + grain, 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g + texture + grain, 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b + texture + grain, 0.0f, 255.0f));
        }
    return image;
}

}  // namespace tavorin::synthetic
