#include "runtime/web/dom/HTMLCanvasElement.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/dom/CanvasContext.h"
#include "runtime/web/dom/DomDocument.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/ScriptMethod.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

namespace {

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A browser's rules for a non-negative integer: leading space, an optional sign, then
// digits up to the first other character; nothing, a negative value or an overflow fail.
std::optional<std::int32_t> parseNonNegativeInteger(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && isHtmlSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    if (at == text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

HTMLCanvasElement::HTMLCanvasElement(DomParser* owner, DomNode* node)
    : HTMLElement(owner, node)
{
    // Nothing shows the canvas yet: the size is only stored.
    m_width = sizeFromAttribute("width", kDefaultWidth);
    m_height = sizeFromAttribute("height", kDefaultHeight);
}

HTMLCanvasElement::~HTMLCanvasElement()
{
    if (CanvasTreeHolds* holds = treeHolds())
        holds->remove(this);
}

std::int32_t HTMLCanvasElement::sizeFromAttribute(const char* name, std::int32_t fallback) const
{
    const DomNode* element = node();
    if (!element || !element->isElement())
        return fallback;
    const DomAttribute* attribute = element->findAttribute(name);
    if (!attribute)
        return fallback;
    return parseNonNegativeInteger(attribute->value).value_or(fallback);
}

void HTMLCanvasElement::attributeChanged(const std::string& name)
{
    // The attribute keeps the text script gave it, even one that does not parse.
    if (name == "width")
        applySize(true, sizeFromAttribute("width", kDefaultWidth));
    else if (name == "height")
        applySize(false, sizeFromAttribute("height", kDefaultHeight));
}

void HTMLCanvasElement::reflectAttribute(const char* name, std::int32_t value)
{
    DomNode* element = node();
    if (!element || !element->isElement())
        return;
    std::string text = std::to_string(value);
    if (DomAttribute* attribute = element->findAttribute(name))
        attribute->value = std::move(text);
    else
        element->addAttribute(name, std::move(text));
}

WebLibrary* HTMLCanvasElement::library() const
{
    if (m_library)
        return m_library;
    return owner() ? owner()->library() : nullptr;
}

void HTMLCanvasElement::onAddToDocument()
{
    callOwnScriptMethod(this, "onAddToDocument");
    becomeMainCanvas();
    m_inDocument = true;
    updateTreeHold();
}

void HTMLCanvasElement::onRemoveFromParent()
{
    // The script object that removed the canvas may be one made afresh through the tree,
    // without the script layer's reference to the context: the hold stays until the
    // collector has taken it (CanvasTreeHolds).
    updateTreeHold();
}

void HTMLCanvasElement::detachFromDocument()
{
    // The context points back at the canvas: the pair would outlive the document.
    letGoTreeHold();
    HTMLElement::detachFromDocument();
}

CanvasTreeHolds* HTMLCanvasElement::treeHolds() const
{
    return owner() ? owner()->canvasTreeHolds() : nullptr;
}

void HTMLCanvasElement::letGoTreeHold()
{
    if (CanvasTreeHolds* holds = treeHolds())
        holds->remove(this);
    // The last reference may go here; the context's teardown clears m_context.
    ObjectRef<CanvasContext> held = std::move(m_treeHold);
}

void HTMLCanvasElement::updateTreeHold(CanvasTreeHolds::TreeAnswers* answers)
{
    const DomNode* element = node();
    CanvasTreeHolds* holds = treeHolds();
    bool stood = element && (element->parent() || m_treeHold);
    if (!holds || !m_context || !stood || !CanvasTreeHolds::treeReachable(element, answers)) {
        letGoTreeHold();
        return;
    }
    if (m_treeHold.get() != m_context)
        m_treeHold = ObjectRef<CanvasContext>::retained(m_context);
    holds->add(this);
}

void HTMLCanvasElement::becomeMainCanvas()
{
    WebLibrary* web = library();
    if (!web)
        return;
    NativeContext* context = &web->context();
    // The native context keeps its own reference when it takes the canvas; otherwise the
    // pointer drops the one taken here.
    context->setMainCanvas(contextReference());
}

std::shared_ptr<ICanvasElement> HTMLCanvasElement::contextReference()
{
    retain();
    return std::shared_ptr<ICanvasElement>(this, [](ICanvasElement* canvas) {
        static_cast<HTMLCanvasElement*>(canvas)->release();
    });
}

ObjectRef<HTMLCanvasElement> HTMLCanvasElement::create(bool main, WebLibrary* library)
{
    ObjectRef<HTMLCanvasElement> canvas(new HTMLCanvasElement(nullptr, nullptr));
    canvas->m_library = library;
    if (!main)
        return canvas;
    NativeContext* context = library ? &library->context() : nullptr;
    if (!context) {
        nativeLog(LogLevel::Warning, "createCanvas: no native context to show a main canvas");
        return canvas;
    }
    context->replaceMainCanvas(canvas->contextReference());
    canvas->m_inDocument = true;
    return canvas;
}

ICanvasContext* HTMLCanvasElement::renderingContext()
{
    return m_context;
}

ObjectRef<CanvasContext> HTMLCanvasElement::getContext(std::int32_t kind, std::int32_t attributes)
{
    if (!m_inDocument && owner() && node()) {
        if (DomDocument* document = owner()->document()) {
            if (document->isInDocument(node()))
                becomeMainCanvas();
        }
    }
    if (m_context) {
        if (m_context->kind() != kind)
            return {};
        return ObjectRef<CanvasContext>::retained(m_context);
    }
    if (kind != ICanvasContext::Kind2D && kind != ICanvasContext::KindWebGL)
        return {};
    WebLibrary* web = library();
    if (!web || !web->canvasContextFactory()) {
        nativeLog(LogLevel::Error, "HTMLCanvasElement::getContext: no rendering contexts are available");
        return {};
    }
    // The canvas only points at its context; the reference goes to the caller.
    ObjectRef<CanvasContext> made = web->canvasContextFactory()(*this, kind, attributes);
    m_context = made.get();
    updateTreeHold();
    return made;
}

void HTMLCanvasElement::contextDestroyed(CanvasContext* context)
{
    if (m_context == context)
        m_context = nullptr;
}

void HTMLCanvasElement::setWidth(std::int32_t value)
{
    if (value < 0 || !contextTakesSize(value, m_height))
        return;
    reflectAttribute("width", value);
    applySize(true, value);
}

void HTMLCanvasElement::setHeight(std::int32_t value)
{
    if (value < 0 || !contextTakesSize(m_width, value))
        return;
    reflectAttribute("height", value);
    applySize(false, value);
}

bool HTMLCanvasElement::contextTakesSize(std::int32_t width, std::int32_t height)
{
    if (!m_context || m_context->makeRoomForSize(width, height))
        return true;
    // Said as a refused getContext says it: the page reads the size the canvas has, and its
    // picture stays.
    nativeLog(LogLevel::Warning, "canvas: a size of %d x %d is over the graphics memory budget; it stays %d x %d",
              width, height, m_width, m_height);
    return false;
}

void HTMLCanvasElement::setMainMark(bool main)
{
    bool becomesMain = main && !m_main;
    m_main = main;
    if (becomesMain) {
        DisplayMetrics::setDesignWidth(m_width);
        DisplayMetrics::setDesignHeight(m_height);
    }
}

void HTMLCanvasElement::applySize(bool width, std::int32_t value)
{
    std::int32_t& size = width ? m_width : m_height;
    if (value == size) {
        // The same size still resets the context, as in a browser (games clear a 2D canvas so).
        resetContext();
        return;
    }
    size = value;
    if (m_main) {
        if (width)
            DisplayMetrics::setDesignWidth(m_width);
        else
            DisplayMetrics::setDesignHeight(m_height);
    }
    resetContext();
}

void HTMLCanvasElement::resetContext()
{
    if (!m_context)
        return;
    // The script layer first: it sends what it queued for the context before the reset and
    // forgets the state it keeps for it.
    callOwnScriptMethod(this, "onContextReset");
    if (m_context)
        m_context->resetToSize(m_width, m_height);
}

std::string HTMLCanvasElement::toDataURL()
{
    // Drawing the script layer still holds for the context (batched) is sent first.
    if (m_context)
        callOwnScriptMethod(this, "onPictureRead");
    if (m_context)
        return m_context->toDataURL();
    // The largest picture encoded, in RGBA bytes; in 64 bits, as width x height x 4 overflows
    // 32 bits long before the sizes do.
    constexpr std::uint64_t kMaxBytes = 256ull * 1024 * 1024;
    std::uint64_t bytes = static_cast<std::uint64_t>(m_width) * static_cast<std::uint64_t>(m_height) * 4u;
    if (m_width <= 0 || m_height <= 0 || bytes > kMaxBytes) {
        if (bytes > kMaxBytes)
            nativeLog(LogLevel::Error, "toDataURL: a canvas of %d x %d is too large", m_width, m_height);
        return "data:,";
    }
    WebLibrary* web = library();
    if (!web || !web->pngDataUrlEncoder())
        return "data:,";
    std::vector<std::uint8_t> transparent(static_cast<std::size_t>(bytes), 0);
    return web->pngDataUrlEncoder()(transparent.data(), m_width, m_height);
}

} // namespace ostrel
