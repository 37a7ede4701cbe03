/*
 * Answers the page's nr* calls with a display list, a GL renderer and a walk that draws nodes
 * through that renderer. createRenderer makes the three together; before it, command buffers and
 * draw calls are dropped, while sizes and custom fonts are remembered. After that, nrUpdate feeds
 * command bytes to the list, and the render calls choose a node and a matrix for renderFrame,
 * which runs one whole frame. Ids are looked up in m_tables, which exists with or without a
 * display list, so methods that need both check both.
 */
#include "runtime/nr/NativeRendererLibrary.h"

#include "platform/app/Bundle.h"
#include "platform/app/Container.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/nr/NrNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/TextField.h"
#include "runtime/nr/render/DisplayListWalk.h"
#include "runtime/nr/render/OpenGLRenderer.h"
#include "runtime/script/NativeArgs.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptRegistry.h"

#include <cstdio>
#include <filesystem>

namespace ostrel {

NativeRendererLibrary::NativeRendererLibrary(NativeContext& context)
    : m_context(context)
{
    // The tables point at members of this object, so they are only usable while it lives and stays
    // in place; the class is not copyable.
    m_tables.customFonts = &m_customFonts;
    m_tables.updateCallbacks = &m_updateCallbacks;
    // Lets scene code call a method on a node's script object without knowing the script classes.
    // The call passes no arguments and ignores the result; a node whose owner is null or no NrNode
    // is skipped.
    m_tables.callNodeMethod = [](nr::DisplayObject& node, const char* method) {
        // Only a script node makes display nodes.
        if (auto* owner = dynamic_cast<nr::NrNode*>(node.owner))
            callScriptMethod(owner, Variant::Ignore, method, 0, nullptr);
    };
}

NativeRendererLibrary::~NativeRendererLibrary()
{
    // The text context came from the renderer, so the tables drop it before the renderer goes. The
    // walk goes before the renderer too, as it was built on it.
    m_tables.textContext = nullptr;
    m_walk.reset();
    m_displayList.reset();
    m_renderer.reset();
    // Script objects that outlive the library keep no record.
    m_tables.releaseAll();
}

void NativeRendererLibrary::registerScript(ScriptRegistry& registry)
{
    // The bound functions keep a pointer to this library, so it must outlive the script engine.
    registerNativeRendererFunctions(registry, *this);
    registry.addClassInstaller("NativeRender", [this](JSContextRef ctx, JSObjectRef ostrelNative) {
        installNativeRenderClasses(ctx, ostrelNative, *this);
    });
}

void NativeRendererLibrary::createRenderer()
{
    if (m_displayList) {
        // Replacing the list would leave the first one's records without an owner.
        nativeLog(LogLevel::Warning, "%s called again: the native renderer already exists", "nrInit");
        return;
    }
    fpsBoardNativeRenderInitialized();
    // The list comes first because the renderer is constructed over it.
    m_displayList = std::make_unique<nr::DisplayList>(m_tables);

    // The screen GL context and the image cache were made from the graphics library's classes.
    nr::RendererEnvironment environment;
    environment.webgl.screen = static_cast<GLContext*>(m_context.glContext());
    environment.webgl.imageCache = static_cast<ImageCache*>(m_context.imageCache());
    environment.engine = &m_context;
    environment.images = m_context.imageSystem();
    // m_graphics is read when the renderer asks for a context, not here; without a graphics
    // library the answer is an empty reference.
    environment.makeCanvasContext = [this] {
        return m_graphics ? m_graphics->make2dContext(nullptr, m_context) : ObjectRef<CanvasRenderingContext2D>();
    };
    m_renderer = std::make_unique<nr::OpenGLRenderer>(*m_displayList, m_tables, std::move(environment));
    // A size that arrived before the renderer must be handed over before init. With canvas scale
    // factors of 2, an earlier nrResize(640, 960) arrives here as 1280 x 1920.
    if (m_hasPendingSize)
        m_renderer->setPendingSize(m_pendingWidth, m_pendingHeight);
    m_renderer->init();
    m_walk = std::make_unique<nr::DisplayListWalk>(*m_renderer);
    // Text fields measure and cut with the renderer's offscreen context.
    m_tables.textContext = m_renderer->getCanvasContext();
    m_context.setNativeRendererActive(true);
}

// Unlike the destructor, this does not call releaseAll on the tables. The size kept by nrResize
// also stays, so a later createRenderer starts with it.
void NativeRendererLibrary::destroyRenderer()
{
    m_customFonts.clear();
    m_tables.textContext = nullptr;
    m_walk.reset();
    m_displayList.reset();
    m_renderer.reset();
}

void NativeRendererLibrary::nrResize(float width, float height)
{
    float scaledWidth = width * DisplayMetrics::getCanvasScaleFactorX();
    float scaledHeight = height * DisplayMetrics::getCanvasScaleFactorY();
    // The design size is stored as whole numbers, while the renderer below gets the unconverted
    // floats.
    DisplayMetrics::setDesignWidth(static_cast<std::int32_t>(nr::checkedFloatToInt(scaledWidth)));
    DisplayMetrics::setDesignHeight(static_cast<std::int32_t>(nr::checkedFloatToInt(scaledHeight)));
    // Kept for a GL renderer made later; one without its GL context yet keeps it for its init.
    m_pendingWidth = scaledWidth;
    m_pendingHeight = scaledHeight;
    // Set even when a renderer exists, so that one made after destroyRenderer starts with the
    // latest size.
    m_hasPendingSize = true;
    if (m_renderer && m_renderer->webgl())
        m_renderer->resize(scaledWidth, scaledHeight);
    else if (m_renderer)
        m_renderer->setPendingSize(scaledWidth, scaledHeight);
}

void NativeRendererLibrary::nrUpdate(const void* bytes, std::size_t length)
{
    // Commands that arrive without a display list are dropped, not kept for nrInit. The pointer
    // can be null when script passed an empty array.
    if (!m_displayList || !bytes)
        return;
    m_displayList->applyCommandBuffer(static_cast<const std::uint8_t*>(bytes), length);
}

void NativeRendererLibrary::renderFrame(nr::DisplayObject* node, const nr::Matrix2D& matrix)
{
    if (!m_renderer)
        return;
    // The order matters: the walk fills the frame that beginFrame opened, and endFrame executes
    // it. A null node skips only the walk, so the frame is still cleared and ended, and released
    // records are still freed.
    m_renderer->beginFrame();
    m_renderer->clear();
    m_walk->pruneCaches();
    if (node)
        m_walk->render(*node, matrix);
    m_renderer->endFrame();
}

void NativeRendererLibrary::nrRender()
{
    if (!m_displayList)
        return;
    // A missing root is logged but does not stop the frame: renderFrame accepts null and draws an
    // empty one.
    if (!m_displayList->root())
        nativeLog(LogLevel::Error, "%s render root is nullptr", "customRender");
    // Scales the scene from design units to the canvas: with factors of 2, the point (10, 5) lands
    // on (20, 10).
    renderFrame(m_displayList->root(),
                {DisplayMetrics::getCanvasScaleFactorX(), 0, 0, DisplayMetrics::getCanvasScaleFactorY(), 0, 0});
}

void NativeRendererLibrary::nrRenderDisplayObject(std::int32_t id, bool useOffset, float scale, float x, float y, float,
                                                  float)
{
    nr::DisplayObject* node = m_tables.node(id);
    if (!m_displayList || !node)
        return;
    if (!useOffset)
        node->getBounds(false);
    // The offset is multiplied by the scale because the translation applies after scaling. With
    // scale 2 and offset (10, 5) the translation is (-20, -10), which puts the node's point (10,
    // 5) at the origin.
    renderFrame(node, {scale, 0, 0, scale, useOffset ? -x * scale : 0, useOffset ? -y * scale : 0});
}

void NativeRendererLibrary::nrRenderDisplayObject2(std::int32_t id, bool, float x, float y)
{
    nr::DisplayObject* node = m_tables.node(id);
    if (!m_displayList || !node)
        return;
    // x and y are the translation as given, with no canvas scale applied.
    renderFrame(node, {1, 0, 0, 1, x, y});
}

void NativeRendererLibrary::nrGetPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                        void* target)
{
    // The binding checked that the target holds width x height x 4 bytes.
    if (m_renderer)
        m_renderer->getPixels(x, y, width, height, target, rgbaByteLength(width, height));
}

void NativeRendererLibrary::nrActiveBuffer(std::int32_t id, std::int32_t width, std::int32_t height)
{
    if (m_renderer)
        m_renderer->activeBuffer(id, width, height);
}

void NativeRendererLibrary::nrSendTextFieldData(std::int32_t, const std::string&)
{
    nativeLog(LogLevel::Error, "%s DEPRECATE TEXTFIELD INTERFACE !! ", "sendTextFieldData");
}

namespace {

// Applies the matrix to the point and prints "x,y" with six decimals. With a = d = 2, b = c = 0,
// tx = 10 and ty = 5, the point (3, 4) gives "16.000000,13.000000".
std::string formatPoint(const nr::Matrix2D& m, float x, float y)
{
    // A value in float range takes at most 47 characters with %f, so two of them, the comma and
    // the terminator need 96 bytes.
    char text[128];
    std::snprintf(text, sizeof text, "%f,%f", static_cast<double>(m.a * x + m.c * y + m.tx),
                  static_cast<double>(m.b * x + m.d * y + m.ty));
    return text;
}

} // namespace

std::string NativeRendererLibrary::nrLocalToGlobal(std::int32_t id, float x, float y)
{
    nr::DisplayObject* node = m_tables.node(id);
    return node ? formatPoint(node->getWorldMatrix(), x, y) : "0,0";
}

std::string NativeRendererLibrary::nrGlobalToLocal(std::int32_t id, float x, float y)
{
    nr::DisplayObject* node = m_tables.node(id);
    if (!node)
        return "0,0";
    // Computed anew on each call, since the world matrix may have changed, and also stored in the
    // node. A world matrix with scale 2 and shift (10, 5) takes (16, 13) back to (3, 4).
    node->inverseWorldMatrix = nr::invert(node->getWorldMatrix());
    return formatPoint(node->inverseWorldMatrix, x, y);
}

namespace {

// A font the page names: a URL the resource locator resolves (http, https or
// relative), or a file inside the app's container or bundle. Anything that
// could climb out or name another scheme is refused.
bool acceptableFontPath(const std::string& path)
{
    // A NUL inside the string would make C file functions see a shorter path than the one checked
    // here.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    // rfind from position 0 can only match at the start, so this is a prefix test.
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0)
        return true;
    if (path.front() != '/') {
        // With http and https handled above, a colon here means another scheme, such as "file:",
        // or an odd name; both are refused.
        if (path.find(':') != std::string::npos)
            return false;
        std::string normalised;
        // Only the verdict is used; the normalised path is discarded and the caller stores the
        // path as given.
        return FileUtils::normaliseRelativePath(path, normalised);
    }
    std::error_code ec;
    // canonical resolves symbolic links and ".." and fails for a file that does not exist, so the
    // directory tests below see the real location.
    std::string real = std::filesystem::canonical(path, ec).string();
    if (ec)
        return false;
    return FileUtils::isInsideDirectory(real, platform::Container::rootDirectory())
        || FileUtils::isInsideDirectory(real, platform::Bundle::main().resourcePath());
}

} // namespace

void NativeRendererLibrary::nrSetCustomFont(const std::string& family, const std::string& file)
{
    if (!acceptableFontPath(file)) {
        // The path is the page's: only the family goes to the log.
        nativeLog(LogLevel::Error, "nrSetCustomFont: refused the font file of family %s", family.c_str());
        return;
    }
    // A later call for the same family replaces its file. The tables point at this map, so they
    // see the change at once.
    m_customFonts[family] = file;
}

double NativeRendererLibrary::textMeasure(TextQuery query, std::int32_t id)
{
    // Indexed by the value of TextQuery, so the names must stay in the order of that enum.
    static constexpr const char* kOperations[] = {"getTextFieldWidth", "getTextFieldHeight", "getTextWidth",
                                                  "getTextHeight"};
    if (!m_displayList) {
        nativeLog(LogLevel::Warning, "%s no displaylist!", kOperations[static_cast<int>(query)]);
        return -1;
    }
    nr::DisplayObject* node = m_tables.node(id);
    // The kind check is what makes the static_cast below valid. An unknown id and a node of
    // another kind both give -1.
    if (!node || node->kind() != nr::NodeKind::TextField)
        return -1;
    auto* field = static_cast<nr::TextField*>(node);
    switch (query) {
    case TextQuery::FieldWidth:
        return field->getWidth();
    case TextQuery::FieldHeight:
        return field->getHeight();
    case TextQuery::TextWidth:
        // The width is read as a property, not through a getter, so the layout has to run first.
        field->layout();
        return field->floatProperty(nr::TextWidth);
    case TextQuery::TextHeight:
        return field->textHeight();
    }
    return -1;
}

} // namespace ostrel
