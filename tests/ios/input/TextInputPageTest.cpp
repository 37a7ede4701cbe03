// A page's input element over the player's native text input: focusing it
// from script opens an edit box over the game, typing there fires "input" on
// the element, and a touch on the game closes the box and blurs the element.

#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelRTRootView.h"
#include "runtime/ios/input/OstrelSingleLineEdit.h"
#include "tests/ios/PageFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

const char* kInputPage = R"html(<html><body><script>
var seen = [];
var field = document.createElement('input');
field.style.left = 2; field.style.top = 2; field.style.width = 20; field.style.height = 8;
field.style.fontSize = '6px';
['input', 'focus', 'blur'].forEach(function (type) {
    field.addEventListener(type, function () { seen.push(type + ' ' + field.value); });
});
</script></body></html>)html";

class TextInputPageTest : public test::PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        platform::Keyboard::shared().resetForTesting();
        serve("/index.html", kInputPage, "text/html");
        startPlayer({{"Entry", m_server.url("/index.html")}});
        ASSERT_TRUE(stepUntil([&] { return hostCalls("@onState", "starting") > 0; }));
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        platform::Keyboard::shared().resetForTesting();
    }

    // The one-line box when it is open over the game.
    std::shared_ptr<OstrelSingleLineEdit> openBox()
    {
        for (const auto& view : m_player.lock()->rootView()->subviews()) {
            if (auto box = std::dynamic_pointer_cast<OstrelSingleLineEdit>(view))
                return box;
        }
        return nullptr;
    }
};

TEST_F(TextInputPageTest, AFocusedInputElementTakesTypedTextUntilATouchEndsIt)
{
    EXPECT_EQ(page("typeof ostrel_native.textInput.show"), "function");
    EXPECT_EQ(openBox(), nullptr);
    page("field.value = 'a'; field.focus();");
    std::shared_ptr<OstrelSingleLineEdit> box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "a");
    EXPECT_TRUE(box->isFirstResponder());

    platform::Keyboard::shared().type("bc");
    EXPECT_EQ(page("JSON.stringify(seen)"), R"(["focus a","input abc"])");

    // A finger on the game closes the box; its close blurs the element.
    int finger = 0;
    TouchSet::Touch touch {&finger, 1, 1, 0};
    m_player.lock()->eaglView()->touchesBegan({&touch, 1});
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(platform::Keyboard::shared().isShown());
    EXPECT_EQ(page("JSON.stringify(seen)"), R"(["focus a","input abc","blur abc"])");

    // So does a change of the game view's frame under it.
    page("field.focus();");
    ASSERT_NE(openBox(), nullptr);
    std::shared_ptr<OstrelRTRootView> root = m_player.lock()->rtRootView();
    root->setFrame({0, 0, 30, 20});
    root->layoutIfNeeded();
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_EQ(page("seen[seen.length - 1]"), "blur abc");
}

} // namespace
