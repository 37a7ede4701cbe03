#include "app/Snow.h"

#include "platform/ui/EmitterLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <numbers>

namespace ostrel::app {

namespace {

constexpr int kCellCount = 4;

} // namespace

void Snow::Init(platform::View& view)
{
    auto emitter = std::make_shared<platform::EmitterLayer>();
    // Flakes are born along a line through the view's top-left corner that reaches one
    // screen width to either side of it.
    emitter->setEmitterPosition({0, 0});
    emitter->setEmitterSize({platform::Screen::main().bounds().width() * 2, 1});
    emitter->setEmitterMode(platform::EmitterLayer::kEmitterModeSurface);
    emitter->setEmitterShape(platform::EmitterLayer::kEmitterShapeLine);
    m_snowLayer = emitter;

    m_snowArray = std::make_shared<std::vector<std::shared_ptr<platform::EmitterCell>>>();
    for (int i = 0; i < kCellCount; ++i) {
        auto cell = std::make_shared<platform::EmitterCell>();
        cell->name = "snow";
        cell->birthRate = 1.5f;
        cell->lifetime = 30;
        cell->velocity = 1;
        cell->velocityRange = 10;
        cell->yAcceleration = 2;
        cell->emissionRange = std::numbers::pi / 2;
        cell->spinRange = std::numbers::pi / 4;
        cell->alphaSpeed = 2.0f;
        cell->contents = platform::Image::imageNamed("Resources.bundle/snow.png");
        cell->color = platform::Color::whiteColor();
        cell->scaleRange = 0.1;
        cell->scale = 0.05;
        m_snowArray->push_back(std::move(cell));
    }
    // The emitter keeps a copy of the list, not the list itself.
    emitter->setEmitterCells(*m_snowArray);
    // Below every other sublayer, above the view's own picture.
    view.layer().insertSublayer(emitter, 0);
}

void Snow::Release()
{
    if (m_snowLayer)
        m_snowLayer->removeFromSuperlayer();
    m_snowArray.reset();
    m_snowLayer.reset();
}

} // namespace ostrel::app
