#pragma once

// The native text input as script sees it: the object ostrel_native.textInput
// of the script class "TextInput", with show, hide, setBound and setText. Kind
// 1 is a single-line edit box over the game, kind 2 a multi-line one, kind 3 the
// keyboard bar docked on the on-screen keyboard. The platform implements the
// controls; this class keeps the kind shown last, which "hide", "setBound" and
// "setText" address. Answers go back through the script methods "notify" (edit
// boxes) and "wxnotify" (keyboard bar) of the same object. Main thread only.

#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/BoundObject.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>

namespace ostrel {

class ScriptRegistry;

class TextInput : public BoundObject, public ITextInput {
public:
    TextInput() = default;

    void createScriptObject(JSContextRef ctx) override;

    // The kind of the last "show"; 0 before any.
    std::int32_t currentKind() const { return m_currentKind; }

    virtual void show(std::int32_t kind, std::int32_t id, const std::string& options) = 0;
    virtual void hide() = 0;
    virtual void setBound(const std::string& json) = 0;
    // colour: 0xRRGGBB.
    virtual void setText(const std::string& text, std::int32_t color) = 0;

    // The answers to script: "notify" (1, text) and (2, id); "wxnotify" (1, keyboard top),
    // (2, text), (3, text) and (4, text). Nothing happens without a script object.
    void notifyText(const std::string& text);
    void notifyClosed(std::int32_t id);
    void wxNotify(std::int32_t code, std::int32_t value);
    void wxNotify(std::int32_t code, const std::string& text);

    static JSClassRef scriptClass();

protected:
    void setCurrentKind(std::int32_t kind) { m_currentKind = kind; }

private:
    std::int32_t m_currentKind = 0;
};

// Puts the class "TextInput" on ostrel_native; script cannot construct it.
void installTextInputClass(JSContextRef ctx, JSObjectRef ostrelNative);
void registerTextInputClass(ScriptRegistry& registry);

} // namespace ostrel
