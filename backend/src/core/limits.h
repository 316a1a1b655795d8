// Every cap and fixed number of the backend stand-in, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora::backend {

inline constexpr std::size_t kMiB = 1024 * 1024;

// Largest body an action takes unless its table entry says otherwise; bigger ones
// are answered 413 before they are read. The other POST routes take the same.
inline constexpr std::size_t kMaxActionBody = 1 * kMiB;
// Nesting of objects and arrays in an action's body (the body itself is level 1): far
// beyond any request, collection or import, and shallow enough that every recursive walk
// over what a body brought in stays well inside a thread's stack.
inline constexpr std::size_t kMaxBodyDepth = 128;

// Actions running at once: a few per core keep the cores busy while some wait on
// SQLite's write lock. They run on their connections' event loops, whose spare threads
// (one per slot) keep reading and refusing while actions are slow. Waits outside the
// server (calls to other hosts, password work) give their slot back while they wait.
inline constexpr unsigned kActionSlotsPerCore = 4;
// At least this many, so a few actions waiting on SQLite's write lock leave room.
inline constexpr unsigned kMinActionSlots = 6;
inline constexpr unsigned kMaxActionSlots = 32;
// The API's event loops: a few per core, so that while some wait inside actions (for a
// group write to commit, say) the others keep the cores busy, and a connection rarely
// shares its loop with another busy one.
inline constexpr unsigned kEventLoopsPerCore = 4;
inline constexpr unsigned kMinEventLoops = 2;
inline constexpr unsigned kMaxEventLoops = 32;
// Threads of the broadcast service's io_context, which keeps its work on one strand.
inline constexpr unsigned kBroadcastThreads = 2;

// Memory (core/memory.h): buffers of this size and more get a mapping of their own, given
// back to the system when freed, and a heap keeps at most this much free at its top.
// A 5,000-item collection list (650 KB) stays below it.
inline constexpr std::size_t kMappedBufferBytes = 1 * kMiB;
// Heaps the allocator keeps at most, shared by all threads: each may hold up to
// kMappedBufferBytes free at its top after a large send, so fewer heaps hold less; with 4,
// the threads of 32 connections' saves queued on them and saved a fifth less.
inline constexpr int kHeaps = 8;
// A send whose call and answer come to this much hands the heaps' free memory back when it ends.
inline constexpr std::size_t kLargeSendBytes = 1 * kMiB;

// Descriptors kept back from the listeners' connections (server/descriptor_budget.h)
// for the database, the outbox, the listening sockets and the calls to other hosts.
inline constexpr std::size_t kReservedDescriptors = 256;

// Calls to other hosts (cloud sends, token fetches) in flight at once, each on a
// thread of its own and never in an action slot (core/exchange_pool.h): in all, and
// for one user; beyond the user's the call is answered 429, beyond all 503.
inline constexpr std::size_t kMaxExchanges = 64;
inline constexpr std::size_t kMaxExchangesPerUser = 8;

// Retry-After of a 503 for a service that is busy for a moment.
inline constexpr int kBusyRetrySeconds = 5;

// Links mailed to users.
inline constexpr std::int64_t kVerificationLinkSeconds = 24 * 3600;
inline constexpr std::int64_t kResetLinkSeconds = 60 * 60;
inline constexpr std::int64_t kInviteSeconds = 7 * 24 * 3600;
inline constexpr std::size_t kMaxInvitesPerCall = 20;

// Sign-in (security/sign_in_guard.h): after this many failures for one address from
// anyone (or many more from one client, for any addresses) within the window, every
// attempt needs a captcha pass. Past kSignInFailuresPerAccount failures for one
// address within it, the clients that made them are refused; the others are still
// heard, behind the captcha.
inline constexpr std::size_t kFailuresBeforeCaptcha = 3;
inline constexpr std::size_t kClientFailuresBeforeCaptcha = 20;
inline constexpr std::size_t kSignInFailuresPerAccount = 30;
inline constexpr std::chrono::seconds kFailureWindow{15 * 60};

// 429 limits. Per client address, per minute:
inline constexpr std::size_t kSignInsPerMinute = 60;
inline constexpr std::size_t kMailsPerMinutePerClient = 20;
inline constexpr std::size_t kRegistrationsPerMinute = 30;
inline constexpr std::size_t kResetsPerMinute = 20;
inline constexpr std::size_t kInvitesPerMinute = 20;
inline constexpr std::size_t kCaptchaPassesPerMinute = 60;
// Public documentation links that name no live publication: past this many per
// minute the client address is refused every read, so tokens cannot be guessed.
inline constexpr std::size_t kDocsMissesPerMinute = 20;
// A reader counts as one more view of a page at most once in this window.
inline constexpr std::chrono::seconds kDocsViewWindow{60 * 60};
// Per account (the e-mail address asked about, or the inviting user), per window.
// Past the sign-up and mail caps, a client's first request for the address within
// the window is still served, so others' requests never stop the owner's one.
inline constexpr std::chrono::seconds kAccountWindow{10 * 60};
inline constexpr std::size_t kRegistrationsPerAccount = 5;
inline constexpr std::size_t kMailsPerAccount = 5;     // verification and reset links
inline constexpr std::size_t kResetsPerAccount = 10;   // links that are not valid; a valid one always works
inline constexpr std::size_t kInvitesPerAccount = 10;  // calls, of up to kMaxInvitesPerCall addresses

// Password hashes and checks (argon2id, 64 MiB each) running at once (one per two
// cores, within these bounds), the callers that may wait for one (per action slot:
// a burst of people signing in as large as the slots can bring, one attempt each,
// is served), and how long each waits before the answer is 503 service_busy
// (security/password_gate.h): long enough for a burst of 64 where one hash takes a
// few hundred milliseconds of a busy core.
inline constexpr unsigned kCoresPerPasswordHash = 2;
inline constexpr unsigned kMinConcurrentPasswordHashes = 2;
inline constexpr unsigned kMaxConcurrentPasswordHashes = 8;
inline constexpr std::size_t kPasswordWaitersPerSlot = 8;
inline constexpr std::chrono::milliseconds kPasswordHashWait{10000};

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
// The collection lists kept in memory between changes, all workspaces together: a list
// of 5,000 items is about 650 KB.
inline constexpr std::size_t kKeptCollectionListBytes = 256 * kMiB;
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
// Bytes of text (values and keys) in one imported document, counted after YAML aliases are
// expanded: a document may stand for no more than a file of the largest size would hold.
inline constexpr std::size_t kMaxImportExpandedBytes = kMaxImportBody;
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
// Following references, a small file can name the same parts over and over. The steps an
// import may take through a document (a schema, property, parameter, response, example or
// header visited is one): this many for each value the document holds, and at least
// kMinImportSteps, so that no file costs more than a small multiple of its own size however
// its references fan out.
inline constexpr std::size_t kImportStepsPerValue = 8;
inline constexpr std::size_t kMinImportSteps = 200'000;
// Bytes of text one import may write, references followed (bodies, examples, descriptions,
// field values): no more than the largest document could hold.
inline constexpr std::size_t kMaxImportWrittenBytes = kMaxImportExpandedBytes;
// An example body sketched from a schema stops growing at this many values and this depth.
inline constexpr std::size_t kMaxSketchValues = 500;
inline constexpr std::size_t kMaxSketchDepth = 12;

}  // namespace velmora::backend
