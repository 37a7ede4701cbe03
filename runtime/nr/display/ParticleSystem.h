#pragma once

// A node that emits, moves and draws textured particles by itself: the game's
// particle library configures it with slot/value pairs and starts it; while
// running it advances on the per-frame update list and tells its script object
// "oncomplete" once nothing is left to show. Dead particles are pooled, so
// steady emission allocates nothing.

#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/TextureRecord.h"
#include "runtime/nr/display/UpdateCallbackList.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel::nr {

struct Particle {
    float x = 0;
    float y = 0;
    float scale = 1;
    float rotation = 0;
    float alpha = 1;
    float currentTime = 0;
    float totalTime = 1000;
    std::int32_t blendMode = 0;
    Matrix2D matrix;
    float startX = 0;
    float startY = 0;
    float velocityX = 0;
    float velocityY = 0;
    float radialAcceleration = 0;
    float tangentialAcceleration = 0;
    float rotationDelta = 0;
    float scaleDelta = 0;
    float alphaDelta = 0;
};

class ParticleSystem : public DisplayObject, public UpdateCallback {
public:
    static constexpr std::size_t kSlots = 36;
    static constexpr std::int32_t kMaxParticles = 10000;

    ~ParticleSystem() override;

    TextureRecord textureRecord;
    std::int32_t maxParticles = 200;
    std::int32_t particleCount = 0;
    float emitTime = 0;
    float emissionInterval = 0;
    float emitterX = 0;
    float emitterY = 0;
    float emitTimeRemaining = -1;
    bool hasDuration = false;
    bool running = false;
    Rect emitterRect;
    Rect lastBounds;
    std::array<float, kSlots> config {};

    const BitmapDataRef& bitmapData() const { return m_bitmapData; }
    void setBitmapData(std::int32_t bitmapDataId);
    const std::vector<std::unique_ptr<Particle>>& particles() const { return m_particles; }
    std::size_t pooled() const { return m_free.size(); }
    // Uniform numbers in [-1, 1] for the variances; the C library's generator by default.
    void setRandomSource(std::function<double()> source) { m_random = std::move(source); }

    // `count` floats read as (slot, value) pairs.
    virtual void setConfig(std::size_t count, const float* values) = 0;
    virtual void advanceParticle(Particle& particle, float elapsedMs) = 0;
    virtual void initParticle(Particle& particle) = 0;
    virtual std::unique_ptr<Particle> createParticle() = 0;

    void start();
    void stop(bool clear);
    void update(float elapsedMs) override;
    // The particle's drawing matrix: scale and rotation about the frame's pivot, at its position.
    Matrix2D particleMatrix(const Particle& particle) const;

protected:
    explicit ParticleSystem(SceneTables& tables);
    double random() { return m_random(); }
    bool emissionIntervalValid() const;
    void emit();

private:
    void removeAt(std::size_t index);
    void leaveUpdates();

    BitmapDataRef m_bitmapData;
    std::vector<std::unique_ptr<Particle>> m_particles;
    std::vector<std::unique_ptr<Particle>> m_free;
    std::function<double()> m_random;
};

class GravityParticleSystem final : public ParticleSystem {
public:
    explicit GravityParticleSystem(SceneTables& tables);

    void setConfig(std::size_t count, const float* values) override;
    void advanceParticle(Particle& particle, float elapsedMs) override;
    void initParticle(Particle& particle) override;
    std::unique_ptr<Particle> createParticle() override { return std::make_unique<Particle>(); }
    void measureContentBounds(Rect& rect) override;
};

} // namespace ostrel::nr
