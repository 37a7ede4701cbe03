#pragma once

// The edit-box host (text input kinds 1 and 2): owns one one-line and one
// multi-line control, opens one at a time over the game from the page's JSON
// description (scaled from the page's points to the view's), reports the end
// of editing as "notify" (2, id), and asks the player to lift the game view
// while a docked keyboard would cover the open box. Main thread only.

#include "platform/app/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

namespace platform {
class TextInputView;
class View;
}

class OstrelInputEditDelegate;
class OstrelMultiLineEdit;
class OstrelSingleLineEdit;
class TextInput;

class OstrelInputBoxIOS {
public:
    // What the host needs of the player.
    struct PlayerHooks {
        // The GL view's content scale factor.
        std::function<double()> contentScaleFactor;
        // offset: the keyboard's top less the box's bottom, in points.
        std::function<void(double offset, bool keyboardVisible)> offsetForKeyBoard;
    };

    // The controls go into rootView; both are made here and reused for every opening.
    OstrelInputBoxIOS(std::shared_ptr<platform::View> rootView, TextInput* textInput, PlayerHooks player);
    ~OstrelInputBoxIOS();
    OstrelInputBoxIOS(const OstrelInputBoxIOS&) = delete;
    OstrelInputBoxIOS& operator=(const OstrelInputBoxIOS&) = delete;

    // Closes an open control first (its "notify" 2 goes out before the new box opens).
    void enterEditing(const std::string& json, std::int32_t inputId, bool multiLine);
    void exitEditing();
    // colour: 0xRRGGBB.
    void setText(const std::string& text, std::int32_t color);
    // {"y", "height"} in page points.
    void updateBound(const std::string& json);
    // The open control's bottom edge plus 5 points; 0 with none open.
    double getInputBoxBottomY() const;
    void keyboardHandleNotify(const platform::Notification& notification);

    // Nothing gives 0 (left), "center" 1, "right" 2, anything else 0.
    static int TextAlignFromString(const std::optional<std::string>& text);

    const std::shared_ptr<OstrelSingleLineEdit>& singleLineEdit() const { return m_singleLineEdit; }
    const std::shared_ptr<OstrelMultiLineEdit>& multiLineEdit() const { return m_multiLineEdit; }
    // The open control, or null.
    platform::TextInputView* editingView() const;
    std::int32_t inputId() const { return m_inputId; }
    float scaleY() const { return m_scaleY; }
    // The owner is going away; nothing is reported from now on.
    void detachTextInput();

private:
    std::shared_ptr<OstrelSingleLineEdit> m_singleLineEdit;
    std::shared_ptr<OstrelMultiLineEdit> m_multiLineEdit;
    TextInput* m_textInput;
    OstrelInputEditDelegate* m_editing = nullptr;
    std::shared_ptr<platform::View> m_rootView;
    std::int32_t m_inputId = 0;
    float m_scaleY = 1;
    PlayerHooks m_player;
    platform::NotificationCenter::Token m_willChangeObserver = 0;
};

} // namespace ostrel
