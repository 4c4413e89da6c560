// Sign-in rules that need no I/O: where to go afterwards and what to tell
// the user when it failed.
#pragma once

#include <string>
#include <string_view>

namespace qordel::core {

// The return address after sign-in: `next` when it is an address of this
// site (a path, or a full address whose origin is `own_origin`), as a path;
// anything else gives "/".
std::string safeReturnAddress(std::string_view next, std::string_view own_origin);

// The notice text for a failed sign-in, from the failure's own text.
std::string signInFailureMessage(std::string_view failure);

// E-mail without surrounding blanks; the case of its letters is kept.
std::string trimmedEmail(std::string_view email);

}  // namespace qordel::core
