#pragma once

// The text input on the platform's controls: the edit-box host for kinds 1 and
// 2 and the keyboard bar for kind 3, both made by create over the player's root
// view and reused for every showing. Main thread only.

#include "runtime/ios/input/OstrelInputBoxIOS.h"
#include "runtime/web/input/TextInput.h"

#include <functional>
#include <memory>

namespace ostrel {

namespace platform {
class View;
}

class OstrelWXKeyboard;

class InputBoxImp final : public TextInput {
public:
    // What create needs of the player; without a root view (no player yet) it makes nothing.
    struct PlayerServices {
        std::function<std::shared_ptr<platform::View>()> rootView;
        OstrelInputBoxIOS::PlayerHooks hooks;
    };

    // The native context's reference is the one the object starts with; the holder's
    // deleter releases it.
    static std::shared_ptr<ITextInput> make(PlayerServices services);

    explicit InputBoxImp(PlayerServices services);
    ~InputBoxImp() override;

    void create() override;
    void show(std::int32_t kind, std::int32_t id, const std::string& options) override;
    void hide() override;
    void setBound(const std::string& json) override;
    void setText(const std::string& text, std::int32_t color) override;

    OstrelInputBoxIOS* inputBox() const { return m_inputBox.get(); }
    const std::shared_ptr<OstrelWXKeyboard>& keyboardBar() const { return m_keyboard; }

private:
    PlayerServices m_services;
    std::shared_ptr<platform::View> m_rootView;
    std::unique_ptr<OstrelInputBoxIOS> m_inputBox;
    std::shared_ptr<OstrelWXKeyboard> m_keyboard;
    // Hiding takes the bar out of the tree, which ends its field's editing, which hides again.
    bool m_hiding = false;
};

} // namespace ostrel
