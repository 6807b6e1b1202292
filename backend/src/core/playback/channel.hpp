#pragma once
//! The playback channels: the two cinema screens and the radio, and the one way their names are
//! read from what clients send.

#include <array>
#include <optional>
#include <string_view>

namespace zorvel::core {

enum class Channel { cable, network, radio };

inline constexpr std::array<Channel, 2> CINEMA_CHANNELS{Channel::cable, Channel::network};
inline constexpr std::array<Channel, 3> ALL_CHANNELS{Channel::cable, Channel::network, Channel::radio};

constexpr std::string_view channel_name(Channel channel) {
    switch (channel) {
        case Channel::network: return "network";
        case Channel::radio: return "radio";
        case Channel::cable: break;
    }
    return "cable";
}

/// The channel of exactly this name; nothing for any other text.
constexpr std::optional<Channel> find_channel(std::string_view name) {
    for (const auto channel : ALL_CHANNELS)
        if (channel_name(channel) == name) return channel;
    return std::nullopt;
}

/// Clients name channels loosely: any name that is not a channel means the cable screen.
constexpr Channel channel_or_cable(std::string_view name) { return find_channel(name).value_or(Channel::cable); }

/// The same for places that only know the cinema screens: the radio's name means cable there too.
constexpr Channel cinema_channel_or_cable(std::string_view name) {
    return name == channel_name(Channel::network) ? Channel::network : Channel::cable;
}

}  // namespace zorvel::core
