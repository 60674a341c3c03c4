/*
 * Gives the best-effort calls empty bodies, so a channel type overrides only those it supports and
 * callers need not ask first.
 */
#include "core/channels/framework/OutputChannel.h"

namespace orvell {

void OutputChannel::updateNowPlaying(const TrackWithContext&, std::stop_token) const {}

void OutputChannel::like(const TrackWithContext&, std::stop_token) const {}

void OutputChannel::unlike(const TrackWithContext&, std::stop_token) const {}

void OutputChannel::deleteListen(const TrackWithContext&, std::stop_token) const {}

} // namespace orvell
