/*
 * Runs a pooled particle simulation that is driven by elapsed milliseconds. setConfig stores slot
 * values and derives the emission interval and limits from them, and start needs that interval to
 * be valid before it joins the update list. Each update emits what is due, advances or retires the
 * live particles, then leaves the list and calls "oncomplete" when a timed emission has run out
 * and no particle is left. Measuring uses the same particle matrix that places the texture frame.
 */
#include "runtime/nr/display/ParticleSystem.h"

#include "runtime/core/Log.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ostrel::nr {

namespace {

double libraryRandom()
{
    // A rand() of 0 gives -1 and one of 2147483647 gives 1.
    return std::rand() / 2147483647.0 * 2 - 1;
}

// Degrees to the sine and cosine the drawing uses: a rotation under a whole degree
// (modulo a turn) draws unrotated.
void rotationTerms(float degrees, float& s, float& c)
{
    // Truncation serves only the test: 0.9 and 360.5 draw unrotated, but 1.5 is drawn at 1.5
    // degrees, not 1.
    if (std::fmod(std::trunc(double(degrees)), 360.0) != 0) {
        s = std::sin(degrees * 0.017453292f);
        c = std::cos(degrees * 0.017453292f);
    } else {
        s = 0;
        c = 1;
    }
}

} // namespace

ParticleSystem::ParticleSystem(SceneTables& tables)
    : DisplayObject(tables, NodeKind::ParticleSystem)
    , m_random(libraryRandom)
{
}

ParticleSystem::~ParticleSystem()
{
    // The update list holds a plain pointer to this object, so it must be taken off before the
    // memory goes.
    leaveUpdates();
}

void ParticleSystem::setBitmapData(std::int32_t bitmapDataId)
{
    DisplayList* list = tables().displayList;
    m_bitmapData = list ? list->getHandle(bitmapDataId) : BitmapDataRef();
}

bool ParticleSystem::emissionIntervalValid() const
{
    // The interval is a quotient, so a zero divisor shows up here as infinity or NaN. A zero or
    // negative interval would keep the emission loop in update from ever using up its time.
    return std::isfinite(emissionInterval) && emissionInterval > 0;
}

void ParticleSystem::leaveUpdates()
{
    // Guarded by running, so a second call, such as the destructor's after stop, does nothing.
    if (running && tables().updateCallbacks)
        tables().updateCallbacks->remove(this);
    running = false;
}

void ParticleSystem::emit()
{
    std::unique_ptr<Particle> particle;
    if (!m_free.empty()) {
        particle = std::move(m_free.back());
        m_free.pop_back();
        *particle = Particle {};
    } else {
        particle = createParticle();
    }
    // A pooled particle has been reset to defaults by now, so initParticle may return early
    // without leaving values from an earlier life.
    initParticle(*particle);
    m_particles.push_back(std::move(particle));
    ++particleCount;
}

void ParticleSystem::removeAt(std::size_t index)
{
    std::unique_ptr<Particle> particle = std::move(m_particles[index]);
    *particle = Particle {};
    m_free.push_back(std::move(particle));
    // Erasing shifts the later particles down one place and keeps their order; update relies on
    // this to find the next one at the same index.
    m_particles.erase(m_particles.begin() + static_cast<std::ptrdiff_t>(index));
    --particleCount;
}

void ParticleSystem::start()
{
    if (running || !emissionIntervalValid())
        return;
    running = true;
    if (tables().updateCallbacks)
        tables().updateCallbacks->add(this);
}

void ParticleSystem::stop(bool clear)
{
    // Ends a timed emission. Without clear, the live particles stay in the list but stand still,
    // since update no longer runs for them.
    emitTimeRemaining = 0;
    if (clear) {
        m_particles.clear();
        m_free.clear();
        particleCount = 0;
        maskRect = {};
    }
    leaveUpdates();
}

void ParticleSystem::update(float elapsedMs)
{
    if (!running)
        return;
    if (!hasDuration || emitTimeRemaining > 0) {
        emitTime += elapsedMs;
        if (emissionIntervalValid()) {
            // With an interval of 5, a time of 16 emits at 16, 11, 6 and 1 and leaves -4, so the
            // next particle is due 4 ms later.
            while (emitTime > 0 && particleCount < maxParticles) {
                emit();
                emitTime -= emissionInterval;
            }
            // The intervals that found no room pass in one step, not one by one.
            if (emitTime > 0) {
                const double time = emitTime, interval = emissionInterval;
                // Time 12 with interval 5 becomes 12 - 3 * 5 = -3, the same value that
                // step-by-step subtraction reaches. The cap at 0 absorbs rounding.
                emitTime = static_cast<float>(std::min(0.0, time - std::ceil(time / interval) * interval));
            }
        }
        if (emitTimeRemaining > 0)
            emitTimeRemaining = std::max(emitTimeRemaining - elapsedMs, 0.0f);
    }
    for (std::size_t i = 0; i < m_particles.size();) {
        Particle& particle = *m_particles[i];
        // Age is tested before advancing, so a particle given no life is dropped in the very
        // update that emitted it.
        if (particle.currentTime < particle.totalTime) {
            advanceParticle(particle, elapsedMs);
            particle.currentTime += elapsedMs;
            ++i;
        } else {
            removeAt(i);
        }
    }
    // An endless emission keeps its remaining time at -1, so it does not complete here even while
    // no particle is alive.
    if (particleCount == 0 && std::fabs(emitTimeRemaining) <= 1e-7f) {
        // Done before the script hears of it: its handler may start this system again or
        // release it, and nothing here touches it after the call.
        leaveUpdates();
        if (tables().callNodeMethod)
            tables().callNodeMethod(*this, "oncomplete");
    }
}

Matrix2D ParticleSystem::particleMatrix(const Particle& particle) const
{
    float s, c;
    rotationTerms(particle.rotation, s, c);
    Matrix2D m {c * particle.scale, s * particle.scale, -s * particle.scale,
                c * particle.scale, particle.x,         particle.y};
    // The pivot is a whole pixel: a width of 32.4 rounds up to 33 and halves to 16. Subtracting
    // the transformed pivot puts that point of the frame at the particle's position.
    const auto pivotX = static_cast<float>(checkedFloatToInt(std::ceil(textureRecord.bitmapWidth)) / 2);
    const auto pivotY = static_cast<float>(checkedFloatToInt(std::ceil(textureRecord.bitmapHeight)) / 2);
    m.tx -= pivotX * m.a + pivotY * m.c;
    m.ty -= pivotX * m.b + pivotY * m.d;
    return m;
}

GravityParticleSystem::GravityParticleSystem(SceneTables& tables)
    : ParticleSystem(tables)
{
}

void GravityParticleSystem::setConfig(std::size_t count, const float* values)
{
    // An odd value at the end has no partner and is ignored.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const float slot = values[i];
        const float value = values[i + 1];
        // Written as a negated range test so that a NaN slot is rejected too, before the cast to
        // an index.
        if (!(slot >= 0 && slot < float(kSlots)))
            continue;
        const auto index = static_cast<std::size_t>(slot);
        config[index] = value;
        // The countdown restarts only when slot 2 is among the pairs, so changing other slots
        // leaves a running emission's time alone. A value of -1 means no time limit.
        if (index == 2) {
            emitTimeRemaining = value;
            hasDuration = std::fabs(value + 1) > 1e-7f;
        }
    }
    emitterX = config[0];
    emitterY = config[1];
    // Spreads the maximum count over one base lifetime: 1000 ms and 200 particles give one every 5
    // ms.
    emissionInterval = config[10] / config[3];
    std::int32_t wanted = checkedFloatToInt(config[3]);
    if (wanted > kMaxParticles) {
        nativeLog(LogLevel::Warning, "particles: %d particles asked for, %d kept", wanted, kMaxParticles);
        wanted = kMaxParticles;
    }
    maxParticles = wanted;
    blendMode = checkedFloatToInt(config[30]);
    if (config[33] > 0 && config[34] > 0) {
        emitterRect = {config[31], config[32], config[33], config[34]};
        maskRect = emitterRect;
    }
    if (config[35] > 0) {
        const std::int32_t burst = checkedFloatToInt(config[35]);
        // Tops the live count up to the burst size, whether or not the system is running. The slot
        // keeps its value, so a later setConfig tops up again.
        while (particleCount < burst && particleCount < maxParticles)
            emit();
    }
}

void GravityParticleSystem::initParticle(Particle& p)
{
    auto varied = [this](std::size_t base, std::size_t variance) {
        // A base of 1000 with variance 200 gives 800 to 1200.
        return float(double(config[base]) + random() * double(config[variance]));
    };
    p.currentTime = 0;
    const float life = varied(10, 11);
    p.totalTime = std::max(life, 0.0f);
    // Returns before the divisions by life below; totalTime is already 0, so update removes the
    // particle.
    if (life <= 0)
        return;
    p.x = emitterX + float(random() * double(config[4]));
    p.y = emitterY + float(random() * double(config[5]));
    // Radial and tangential pulls are measured from the emitter, not from the varied spawn point.
    p.startX = emitterX;
    p.startY = emitterY;
    const float angle = varied(12, 13) * 3.1415927f / 180;
    const float speed = varied(8, 9);
    p.velocityX = std::cos(angle) * speed;
    p.velocityY = std::sin(angle) * speed;
    p.radialAcceleration = varied(22, 23);
    p.tangentialAcceleration = varied(24, 25);
    const float textureWidth = textureRecord.textureWidth > 0 ? textureRecord.textureWidth : 1;
    const float startSize = std::max(varied(14, 15), 0.1f);
    const float endSize = std::max(varied(16, 17), 0.1f);
    // Sizes are in pixels: 16 on a 32-pixel-wide texture is a scale of 0.5.
    p.scale = startSize / textureWidth;
    p.scaleDelta = (endSize - startSize) / life / textureWidth;
    p.rotation = varied(18, 19);
    p.rotationDelta = (varied(20, 21) - p.rotation) / life;
    p.alpha = varied(26, 27);
    p.alphaDelta = (varied(28, 29) - p.alpha) / life;
    p.blendMode = checkedFloatToInt(config[30]);
    blendMode = p.blendMode;
}

void GravityParticleSystem::advanceParticle(Particle& p, float elapsedMs)
{
    float t = elapsedMs / 1000;
    p.currentTime += t;
    t = std::min(t, p.totalTime - p.currentTime);
    float dx = p.x - p.startX;
    float dy = p.y - p.startY;
    // The floor avoids dividing by zero for a particle still exactly at the emitter, whose
    // direction then comes out as zero.
    const float distance = std::max(std::hypot(dx, dy), 0.01f);
    dx /= distance;
    dy /= distance;
    // (-dy, dx) is the outward direction turned a quarter, which makes the second pull tangential.
    const float ax = config[6] + p.radialAcceleration * dx - p.tangentialAcceleration * dy;
    const float ay = config[7] + p.radialAcceleration * dy + p.tangentialAcceleration * dx;
    p.velocityX += t * ax;
    p.velocityY += t * ay;
    p.x += t * p.velocityX;
    p.y += t * p.velocityY;
    // The deltas are per millisecond of life, so t goes back from seconds to milliseconds.
    p.scale = std::max(p.scale + p.scaleDelta * t * 1000, 0.0f);
    p.rotation += p.rotationDelta * t * 1000;
    p.alpha += p.alphaDelta * t * 1000;
}

void GravityParticleSystem::measureContentBounds(Rect& rect)
{
    if (emitterRect.width > 0 && emitterRect.height > 0) {
        rect = emitterRect;
        return;
    }
    if (!particles().empty() && bitmapData().entry()) {
        const Rect frame {0, 0, float(checkedFloatToInt(std::ceil(textureRecord.bitmapWidth))),
                          float(checkedFloatToInt(std::ceil(textureRecord.bitmapHeight)))};
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool first = true;
        for (const auto& particle : particles()) {
            PaddedBounds b = paddedTransformedBounds(frame, particleMatrix(*particle));
            minX = first ? b.minX : std::min(minX, b.minX);
            minY = first ? b.minY : std::min(minY, b.minY);
            maxX = first ? b.maxX : std::max(maxX, b.maxX);
            maxY = first ? b.maxY : std::max(maxY, b.maxY);
            first = false;
        }
        rect = {minX, minY, maxX - minX, maxY - minY};
        lastBounds = rect;
        return;
    }
    // Handed out once after the last particle has gone, then cleared, so measuring here changes
    // state: a second call reports an empty rectangle.
    if (lastBounds.width > 0 && lastBounds.height > 0) {
        rect = lastBounds;
        lastBounds = {};
        return;
    }
    rect = {};
}

} // namespace ostrel::nr
