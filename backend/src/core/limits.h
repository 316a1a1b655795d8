// Every cap and fixed number of the backend stand-in, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora::backend {

// Largest action body read; bigger ones are answered 413 before they are parsed.
inline constexpr std::size_t kMaxActionBody = 1024 * 1024;

// HTTP worker threads: each keep-alive connection holds one, so there are enough for
// a few dozen clients even on a small machine.
inline constexpr unsigned kWorkersPerCore = 8;
inline constexpr unsigned kMinWorkers = 32;
inline constexpr unsigned kMaxWorkers = 256;
inline constexpr std::size_t kKeepAliveRequests = 1000;

// Links mailed to users.
inline constexpr std::int64_t kVerificationLinkSeconds = 24 * 3600;
inline constexpr std::int64_t kResetLinkSeconds = 60 * 60;
inline constexpr std::int64_t kInviteSeconds = 7 * 24 * 3600;
inline constexpr std::size_t kMaxInvitesPerCall = 20;

// Sign-in: after this many failures for one address (or many more from one client)
// within the window, the next attempt needs a captcha pass.
inline constexpr std::size_t kFailuresBeforeCaptcha = 3;
inline constexpr std::size_t kClientFailuresBeforeCaptcha = 20;
inline constexpr std::chrono::seconds kFailureWindow{15 * 60};

// 429 limits, per client address and (where one is given) per e-mail address.
inline constexpr std::size_t kSignInsPerMinute = 60;
inline constexpr std::size_t kMailsPerMinutePerClient = 20;
inline constexpr std::size_t kMailsPerAddress = 5;
inline constexpr std::chrono::seconds kMailAddressWindow{10 * 60};
inline constexpr std::size_t kRegistrationsPerMinute = 30;
inline constexpr std::size_t kCaptchaPassesPerMinute = 60;

// Field lengths.
inline constexpr std::size_t kMaxNameLength = 100;
inline constexpr std::size_t kMaxEmailLength = 191;
inline constexpr std::size_t kMaxPasswordLength = 4096;
inline constexpr std::size_t kMaxDescriptionLength = 500;
inline constexpr std::size_t kMaxEnvironmentNameLength = 100;
inline constexpr std::size_t kMaxVariableNameLength = 200;

// History pages: the client asks for the first 50 entries.
inline constexpr std::int64_t kHistoryPageSize = 50;
inline constexpr std::int64_t kMaxHistoryPageSize = 100;

}  // namespace velmora::backend
