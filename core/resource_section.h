// The resource section of a launcher laid out anew, for an icon group whose
// images change in number or size: the tree as the build's linker lays it
// out, the sections after it moved along, and the headers that name them
// made to match.
#pragma once

#include <optional>
#include <string_view>

#include "bytes.h"

namespace stamp {

// The launcher's bytes with its icon group's 256-pixel PNG image replaced by
// png, or taken out when png is nullopt: the group's other entries and every
// other resource stay as they are. Refuses, naming the launcher by name, one
// whose resource section is not laid out as the build lays it out.
Bytes WithLargeIconImage(ByteView image, std::string_view name, std::optional<ByteView> png);

}  // namespace stamp
