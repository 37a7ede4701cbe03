#pragma once

// One batch of touches from one platform event, as the GL view hands it to the
// touch system: the platform's touch object of each touch (its identity while
// the finger is down), its position in pixels and its timestamp. The touch
// system converts the positions to points and writes the script's ids in
// place. Up to kInlineCount touches live inside the set; a larger batch
// allocates. Built on the stack, never copied.

#include <cstdint>
#include <memory>
#include <span>

namespace ostrel {

class TouchSet {
public:
    static constexpr int kInlineCount = 10;

    // One platform touch: location in the view's points, timestamp in seconds.
    struct Touch {
        const void* key = nullptr;
        double x = 0;
        double y = 0;
        double timestamp = 0;
    };

    // Positions become pixels: location x the view's content scale.
    TouchSet(std::span<const Touch> touches, double scale);
    TouchSet(const TouchSet&) = delete;
    TouchSet& operator=(const TouchSet&) = delete;

    std::int32_t count = 0;
    const void** keys;
    std::int64_t* ids;
    float* xs;
    float* ys;
    double* timestamps;

private:
    const void* m_inlineKeys[kInlineCount] {};
    std::int64_t m_inlineIds[kInlineCount] {};
    float m_inlineXs[kInlineCount] {};
    float m_inlineYs[kInlineCount] {};
    double m_inlineTimestamps[kInlineCount] {};
    std::unique_ptr<const void*[]> m_keys;
    std::unique_ptr<std::int64_t[]> m_ids;
    std::unique_ptr<float[]> m_xs;
    std::unique_ptr<float[]> m_ys;
    std::unique_ptr<double[]> m_timestamps;
};

} // namespace ostrel
