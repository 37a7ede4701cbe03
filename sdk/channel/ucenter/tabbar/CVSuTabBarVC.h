#pragma once

// The user centre: one full-screen tab bar controller with five tabs (mine, welfare, task,
// guides, customer service), each page at the root of its own stack. The helper ball makes
// it, gives it the logout handling and presents it. Dismissals sent to the controller itself
// pass only while it presents something or a logout is under way; the pages close the user
// centre through their own stacks, which the filter does not see. Main thread only.

#include "platform/ui/TabBarController.h"
#include "sdk/channel/core/ui/CVLogoutHolder.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::channel {

class CVSuWebVC;

class CVSuTabBarVC : public platform::TabBarController, public CVLogoutHolder {
public:
    static constexpr const char* kClassName = "CVSuTabBarVC";
    static constexpr const char* kStoryboard = "CVSuTabBarVC";

    explicit CVSuTabBarVC(std::shared_ptr<const PageServices> services);

    // The logout handling (logoutBlock) is set by the presenter, the helper ball.
    bool isShouldDismiss = false;

    void addChildVcs();
    void addChildViewController(const std::shared_ptr<platform::ViewController>& page, const std::string& title,
                                const std::string& image, const std::string& selectedImage);

    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) override;
    bool shouldAutorotate() const override { return false; }
    std::uint32_t preferredInterfaceOrientationForPresentation() const override;

    // The task page's address, signed at `loginTime` (seconds since 1970 as text): the sign
    // is the MD5 of the raw values, as the server checks it; every query value is escaped so
    // a user name cannot add parameters.
    static std::string taskPageAddress(const PageServices& services, const std::string& loginTime);
    static std::string servicePageAddress(const PageServices& services);
    // A user-centre web page with the shared state's answers (box page, ball switch, ball).
    static std::shared_ptr<CVSuWebVC> makeWebPage(const std::shared_ptr<const PageServices>& services,
                                                  const std::string& name, const std::string& url, bool isShowSuperVc);
    // The task address the open user centre was built with.
    const std::string& taskUrl() const { return m_taskUrl; }

protected:
    void viewDidLoad() override;

private:
    void setUpLook();
    void logout();

    std::shared_ptr<const PageServices> m_services;
    std::string m_taskUrl;
};

} // namespace ostrel::channel
