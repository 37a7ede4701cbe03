/*
 * Shows a player's picture in a video view laid over the controller's root view. The player can be
 * set before or after that view exists: loadView hands over the stored one, and setPlayer updates
 * a video view already made. The controller owns the player, while the video view holds it weakly.
 */
#include "platform/ui/PlayerViewController.h"

#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaPlayerItem.h"
#include "platform/ui/Screen.h"

namespace ostrel::platform {

bool PlayerLayerView::currentFrame(VideoFrame& frame) const
{
    std::shared_ptr<MediaPlayer> player = m_player.lock();
    return player && player->copyCurrentFrame(frame);
}

void PlayerViewController::setPlayer(const std::shared_ptr<MediaPlayer>& player)
{
    m_player = player;
    if (m_playerView)
        m_playerView->setPlayer(player);
}

std::shared_ptr<PlayerLayerView> PlayerViewController::playerView()
{
    // Asking for the controller's view first makes loadView run, which fills m_playerView.
    view();
    return m_playerView;
}

void PlayerViewController::loadView()
{
    Rect bounds = Screen::main().bounds();
    auto root = std::make_shared<View>(bounds);
    m_playerView = std::make_shared<PlayerLayerView>(Rect {0, 0, bounds.width(), bounds.height()});
    m_playerView->setPlayer(m_player);
    root->addSubview(m_playerView);
    setView(root);
}

void PlayerViewController::dismissByUser()
{
    if (presentingViewController())
        dismissViewControllerAnimated(true);
}

} // namespace ostrel::platform
