#pragma once

#include "trend/TrendHistory.h"

#include <QString>

class QIODevice;

namespace envpanel {

// The kept history as CSV: one row per reading kept whole and one per older
// bucket, with how many readings it stands for and each quantity's least and
// greatest value; a reading kept whole has both the same. The columns are the
// quantities of the history's table.
QString historyCsvHeader(const BoardTable &table = BoardTable::standard());
bool writeHistoryCsv(const TrendHistory &history, QIODevice &device);

} // namespace envpanel
