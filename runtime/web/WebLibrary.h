#pragma once

// The web library as the native context sees it: made and owned by the
// platform context, which hands it the native context and the services of the
// libraries above (the canvas rendering contexts, the player's frame interval)
// and calls its steps in the order the native context fixes. It registers the
// library's ostrel_native functions and script classes with an engine's
// registry, and makes the document parser, the network and the media system. Main thread.

#include "runtime/script/ObjectRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

class CanvasContext;
class DomParserHost;
class HTMLCanvasElement;
class IDomParser;
class IMediaSystem;
class INetwork;
class NativeContext;
class ScriptRegistry;

class WebLibrary {
public:
    // Made by the graphics library. Kind 0 is 2D, kind 1 WebGL (with the context attribute
    // bits); null for any other kind.
    using CanvasContextFactory =
        std::function<ObjectRef<CanvasContext>(HTMLCanvasElement& canvas, std::int32_t kind, std::int32_t attributes)>;
    // The player's animation interval in seconds; setFrameRate reaches the render ticker
    // through it.
    using AnimationIntervalSink = std::function<void(double seconds)>;
    // Made by the graphics library: the PNG data URL of RGBA pixels, top row first. A canvas
    // without a rendering context answers toDataURL with it.
    using PngDataUrlEncoder =
        std::function<std::string(const std::uint8_t* rgba, std::int32_t width, std::int32_t height)>;

    explicit WebLibrary(NativeContext& context);
    WebLibrary(const WebLibrary&) = delete;
    WebLibrary& operator=(const WebLibrary&) = delete;

    // Every ostrel_native function and script class of this library.
    void registerScript(ScriptRegistry& registry);

    std::shared_ptr<IDomParser> makeDomParser(std::unique_ptr<DomParserHost> host);
    std::unique_ptr<INetwork> makeNetwork();
    // The audio engine's holder, on the default OpenAL device.
    std::unique_ptr<IMediaSystem> makeMediaSystem();
    // Stop steps.
    void closeAllDatabases();
    void releaseWebStorage();
    // Frame-end and pause step.
    void flushWebStorage();

    NativeContext& context() const { return m_context; }
    // The network script requests go to: the one set here (hosts and tests without a context
    // network), else the native context's.
    INetwork* network() const;
    void setNetwork(INetwork* network) { m_network = network; }

    const CanvasContextFactory& canvasContextFactory() const { return m_canvasContextFactory; }
    void setCanvasContextFactory(CanvasContextFactory factory) { m_canvasContextFactory = std::move(factory); }
    const AnimationIntervalSink& animationIntervalSink() const { return m_animationIntervalSink; }
    void setAnimationIntervalSink(AnimationIntervalSink sink) { m_animationIntervalSink = std::move(sink); }
    const PngDataUrlEncoder& pngDataUrlEncoder() const { return m_pngDataUrlEncoder; }
    void setPngDataUrlEncoder(PngDataUrlEncoder encoder) { m_pngDataUrlEncoder = std::move(encoder); }

private:
    NativeContext& m_context;
    INetwork* m_network = nullptr;
    CanvasContextFactory m_canvasContextFactory;
    AnimationIntervalSink m_animationIntervalSink;
    PngDataUrlEncoder m_pngDataUrlEncoder;
};

} // namespace ostrel
