#pragma once

// What a cached font face is made for: family (after mapCssFontFamily) or font
// file path, size and stroke width in device pixels, and style.

#include <cstddef>
#include <functional>
#include <string>

namespace ostrel {

struct FontKey {
    float size = 0;
    float strokeWidth = 0;
    std::string family;
    bool bold = false;
    bool italic = false;

    bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
    // Each field hashed on its own: folding the sizes into one float and converting that to
    // an integer is undefined once it passes the integer's range.
    std::size_t operator()(const FontKey& key) const noexcept
    {
        std::size_t hash = std::hash<std::string>()(key.family);
        auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
        mix(std::hash<float>()(key.size));
        mix(std::hash<float>()(key.strokeWidth));
        mix(static_cast<std::size_t>(key.bold) * 2 + static_cast<std::size_t>(key.italic));
        return hash;
    }
};

} // namespace ostrel
