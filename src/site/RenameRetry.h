#pragma once

namespace envpanel::RenameRetry {

// How often a file is renamed over one a reader may hold open: Windows refuses
// the rename while a reader has the old file open without delete sharing (a
// collector reading it at that moment); Linux never does.
int attempts();

// The pause before attempt number `next` (2, 3, ...): short, the reader's read
// takes milliseconds.
void pauseBefore(int next);

} // namespace envpanel::RenameRetry
