#pragma once

// What a comment row, the comment's header on the detail page and a reply row show of a
// CVPingModel: avatar, name, time and text (plain text, never markup), the VIP and pay
// badges, and on comments the like count and button and the gold reward of the commenter's
// title. A tap on the pay badge opens the title-level page. The three views hold one of
// these and place its views themselves.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVPingModel.h"

#include <memory>

namespace ostrel::channel {

class CommentParts {
public:
    static constexpr const char* kLikePath = "Sdkcomments/good";
    static constexpr const char* kTitlePagePath = "Agreement/tx";

    // Makes the views inside `owner`; likes and gold only when asked for.
    CommentParts(platform::View& owner, bool withLikes);

    std::shared_ptr<platform::ImageView> iconView;
    std::shared_ptr<platform::Label> nameL, timeL, showL;
    std::shared_ptr<platform::ImageView> vipPic, payPic;
    LayoutConstraint payPicLeft;
    // Null on reply rows.
    std::shared_ptr<platform::Button> goodBtn;
    std::shared_ptr<platform::Label> numberL;
    std::shared_ptr<platform::ImageView> goodIcon;
    std::shared_ptr<platform::View> goldView;
    std::shared_ptr<platform::Label> goldL;
    std::shared_ptr<platform::ImageView> goldPicView;

    // The view holding these parts, set by its maker: callbacks reach the parts only while it
    // lives.
    std::weak_ptr<platform::View> host;

    std::shared_ptr<CVPingModel> model;
    std::weak_ptr<platform::ViewController> myVC;
    std::shared_ptr<const PageServices> services;

    void setModel(const std::shared_ptr<CVPingModel>& model);
    void doGoodBtnClick();
    void goToWebVc();

    // Lays the views out at that width from the top; answers the bottom of the last one.
    double layout(double width, double top);

private:
    void showLike();
};

} // namespace ostrel::channel
