/*
 * Puts a script runtime on top of the screen. SetUp makes the GL side, and a test then calls
 * startRuntime, which is separate because batching has to be chosen before the harness is built.
 * The canvas context factory set there builds 2D contexts on shared and WebGL contexts on root and
 * cache, so those must exist before script asks for a context and last until the harness is gone.
 */
#pragma once

// A runtime with the graphics library's script classes, canvases of both kinds
// (2D on a shared 2D context, WebGL on the screen's GL context), and the batch
// option as the test asks. Main thread.

#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/WebLibrary.h"
#include "tests/graphics/ScreenFixture.h"
#include "tests/support/RuntimeHarness.h"

#include <memory>

class BatchFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(64, 64);
        shared = new ostrel::Shared2dContext(
            std::make_unique<ostrel::GLContext>(root.get(), ostrel::GLContext::KindShared2d));
        cache = std::make_unique<ostrel::ImageCache>(root.get());
    }
    void TearDown() override
    {
        // Script objects may still use web, cache, shared and root, so the harness goes first. The
        // cache and the shared context were both made from root, which the base class drops last.
        harness.reset();
        web.reset();
        cache.reset();
        if (shared)
            shared->release();
        ScreenFixture::TearDown();
    }

    // Starts the runtime; with `batched` the start-up scripts batch GL calls.
    void startRuntime(bool batched)
    {
        ostrel::test::RuntimeHarness::Options options;
        // Without batching the option is left unset, not set to "false".
        if (batched)
            options.options["nativeGLBatch"] = "true";
        // Both lambdas reach the fixture through this, so it must outlive the harness that holds
        // them.
        options.registerScript = [this](ostrel::ScriptRegistry& registry, ostrel::NativeContext& context) {
            web = std::make_unique<ostrel::WebLibrary>(context);
            web->registerScript(registry);
            library->registerScript(registry);
            web->setCanvasContextFactory([this](ostrel::HTMLCanvasElement& canvas, std::int32_t kind,
                                                std::int32_t attributes) -> ostrel::ObjectRef<ostrel::CanvasContext> {
                if (kind == ostrel::ICanvasContext::Kind2D)
                    return ostrel::CanvasRenderingContext2D::create(&canvas, *shared, nullptr, &library->fontCache(),
                                                                    nullptr);
                // Any kind other than Kind2D ends up here.
                ostrel::WebGLEnvironment environment {root.get(), cache.get(), false};
                return ostrel::WebGLRenderingContext::create(&canvas, attributes, environment);
            });
        };
        harness = std::make_unique<ostrel::test::RuntimeHarness>(options);
        harness->start();
    }

    ostrel::Shared2dContext* shared = nullptr;
    std::unique_ptr<ostrel::ImageCache> cache;
    std::unique_ptr<ostrel::WebLibrary> web;
    std::unique_ptr<ostrel::test::RuntimeHarness> harness;
};
