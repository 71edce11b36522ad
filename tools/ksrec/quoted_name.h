// SPDX-License-Identifier: MIT
// File names as messages show them: as they are when every character prints,
// else quoted the way a shell reads them back, as coreutils does: $'a\nb'.
#ifndef VORAD_TOOLS_KSREC_QUOTED_NAME_H
#define VORAD_TOOLS_KSREC_QUOTED_NAME_H

#include <string>
#include <string_view>

namespace ksrec {

// `name` itself when it is printable ASCII or well-formed UTF-8 without control
// characters; otherwise $'...' with \n, \t, \\, \' and the like, and \ooo for
// any other byte that does not print.
std::string quotedName(std::string_view name);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_QUOTED_NAME_H
