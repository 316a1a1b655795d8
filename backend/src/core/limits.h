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

// The super-administrator's pages.
inline constexpr std::int64_t kAdminUsersPerPage = 20;
inline constexpr std::int64_t kMaxAdminUsersPerPage = 100;
inline constexpr std::int64_t kAdminTopRows = 10;
inline constexpr std::int64_t kAdminContactsShown = 50;
inline constexpr std::int64_t kAdminWaitlistShown = 20;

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

// Collections and their items.
inline constexpr std::size_t kMaxCollectionNameLength = 150;
inline constexpr std::size_t kMaxDocumentationLength = 200000;  // markdown of a collection or request
inline constexpr std::size_t kMaxExampleContentTypeLength = 255;
// Folders nest at most this deep. Deleting a folder cascades one level per step, and
// a bounded depth keeps that well inside SQLite's limit on nested actions.
inline constexpr std::size_t kMaxFolderDepth = 64;

// Imports (import_store) and exports. The client reads files of up to 10 MiB and sends
// them as one JSON string, whose escapes can nearly double them, so this one action takes
// bodies of up to 25 MiB; every other action keeps kMaxActionBody.
inline constexpr std::size_t kMaxImportBody = 25 * 1024 * 1024;
// Values in one imported document, counted after YAML aliases are expanded: about four
// times what a 10 MiB file of the usual formats holds, far below what an alias bomb makes.
inline constexpr std::size_t kMaxImportValues = 1'000'000;
inline constexpr std::size_t kMaxYamlAliases = 10'000;
// Nesting of objects and lists in one imported document.
inline constexpr std::size_t kMaxImportDepth = 128;
// What one import may create.
inline constexpr std::size_t kMaxImportItems = 10'000;  // folders and requests
inline constexpr std::size_t kMaxImportExamples = 20'000;
inline constexpr std::size_t kMaxImportCollections = 1'000;
inline constexpr std::size_t kMaxImportEnvironments = 1'000;
inline constexpr std::size_t kMaxImportVariables = 20'000;  // over all environments
// Names of collections, folders, requests and examples taken from a file are cut to this
// many characters, the longest a collection or item name may be; environment names to
// kMaxNameLength.
inline constexpr std::size_t kMaxImportedNameLength = 150;
// An example body sketched from a schema stops growing at this many values and this depth.
inline constexpr std::size_t kMaxSketchValues = 500;
inline constexpr std::size_t kMaxSketchDepth = 12;

}  // namespace velmora::backend
