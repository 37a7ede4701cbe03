#pragma once

// An RGBA colour with components from 0 to 1, as views and text runs carry it.
// The named colours have the system's values (orange is 1, 0.5, 0).

namespace ostrel::platform {

struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    static constexpr Color clearColor() { return {0, 0, 0, 0}; }
    static constexpr Color blackColor() { return {0, 0, 0, 1}; }
    static constexpr Color whiteColor() { return {1, 1, 1, 1}; }
    static constexpr Color redColor() { return {1, 0, 0, 1}; }
    static constexpr Color yellowColor() { return {1, 1, 0, 1}; }
    static constexpr Color orangeColor() { return {1, 0.5f, 0, 1}; }

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace ostrel::platform
