#pragma once

#include "link/LineRecord.h"
#include "site/SiteBoard.h"

#include <string>
#include <vector>

namespace envpanel {

// The Prometheus text exposition of one line, for node-exporter's textfile
// collector: per board its values, whether it answered, the time of its last
// accepted reading; the line's record per station: requests, outcomes by kind,
// exceptions by code, late replies, stray bytes, and the response time to the
// reply's last byte as a histogram. Every series carries port and address
// labels. No timestamps: the collector refuses them.
std::string promText(const std::string &port, const std::vector<SiteBoard> &boards,
                     const LineRecord &record);

// The bounds, in seconds, at which the response-time histogram is written:
// every tenth of the record's, four a factor of ten, so that a line of a dozen
// boards stays a few hundred series.
std::vector<double> promBucketBoundsSeconds();

} // namespace envpanel
