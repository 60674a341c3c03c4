/*
 * Chooses the pane class for a channel type and hands it the function through which it sends
 * actions. Panes that do not derive from ChannelPane are wrapped in an adapter, so the caller
 * deals with one interface throughout. The caller owns the returned pane.
 */
#include "ui/channels/ChannelPane.h"

#include "ui/accountpanes/ActivityPubChannelPane.h"
#include "ui/accountpanes/BlueskyChannelPane.h"
#include "ui/accountpanes/LastFMChannelPane.h"
#include "ui/accountpanes/SpotifyChannelPane.h"
#include "ui/channels/FilesChannelPane.h"
#include "ui/channels/MalojaChannelPane.h"
#include "ui/channels/ShortcutsChannelPane.h"
#include "ui/channels/SwitchOnlyChannelPane.h"
#include "ui/channels/TokenChannelPane.h"

#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

// The account panes live in their own library, beside the logins they host.
template <typename Pane>
class AccountChannelPane final : public ChannelPane {
public:
    // The adapter is the inner pane's Qt parent, so the raw pointer needs no delete and stays
    // valid as long as the adapter does.
    explicit AccountChannelPane(Send send) : pane_(new Pane(std::move(send), this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane_);
    }

    // The inner panes take the instance alone, so the window's state is dropped here.
    void present(const ChannelInstance& instance, const ChannelsTabFeature::State&) override {
        pane_->present(instance);
    }

private:
    Pane* pane_;
};

} // namespace

std::unique_ptr<ChannelPane> makeChannelPane(ChannelType type, ChannelPane::Send send) {
    switch (type) {
    case ChannelType::listenbrainz:
    case ChannelType::lbCompatible:
    case ChannelType::rocksky:
    case ChannelType::customRocksky:
        // These four types share one class, which receives the type to tell them apart.
        return std::make_unique<TokenChannelPane>(type, std::move(send));
    case ChannelType::maloja:
        return std::make_unique<MalojaChannelPane>(std::move(send));
    case ChannelType::files:
        return std::make_unique<FilesChannelPane>(std::move(send));
    case ChannelType::activitypub:
        return std::make_unique<AccountChannelPane<ActivityPubChannelPane>>(std::move(send));
    case ChannelType::bluesky:
        return std::make_unique<AccountChannelPane<BlueskyChannelPane>>(std::move(send));
    case ChannelType::lastfm:
        return std::make_unique<AccountChannelPane<LastFMChannelPane>>(std::move(send));
    case ChannelType::spotify:
        return std::make_unique<AccountChannelPane<SpotifyChannelPane>>(std::move(send));
    case ChannelType::shortcuts:
        return std::make_unique<ShortcutsChannelPane>(std::move(send));
    // Any type without a case above gets a pane built from its type alone. Because of this
    // default, a compiler's switch check may not point out a newly added type that needs a pane of
    // its own.
    default:
        return std::make_unique<SwitchOnlyChannelPane>(type, std::move(send));
    }
}

} // namespace orvell
