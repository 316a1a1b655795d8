// NTLM credentials in the form libcurl's NTLM reads them. libcurl widens every byte of the
// user name, the password and the domain to one UTF-16 unit, so it takes them as Latin-1,
// and for the NTLMv2 key it upper-cases only the ASCII letters of the user name, where the
// server upper-cases every letter (MS-NLMP §3.3.2). Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend::auth {

enum class NtlmField { UserName, Domain, Password };

// `text` (UTF-8) in Latin-1, a user name with its non-ASCII small letters as capitals (so
// the key libcurl computes is the server's); nothing when a character has no Latin-1 form,
// in a user name no Latin-1 capital (ÿ, µ), or is U+0000, which would end the text early.
std::optional<std::string> ntlm_latin1(std::string_view text, NtlmField field);

}  // namespace velmora::backend::auth
