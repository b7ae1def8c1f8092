#pragma once

#include "board/BoardTable.h"
#include "board/Reading.h"
#include "site/SiteBoard.h"

#include <vector>

namespace envpanel {

// A reading's values under the names the table gives them for the site's
// monitoring; a register that reads 0xFFFF (no sensor fitted), or that the
// reply did not carry, is left out.
std::vector<SiteValue> siteValues(const Reading &reading, const BoardTable &table = BoardTable::standard());

} // namespace envpanel
