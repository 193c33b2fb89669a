#pragma once
// A stat-graph sink that records every channel to a CSV file under "log:"
// ("statgraph<N>.csv", a new file per sink), one row per channel with
// samples and per StatGraph::Update:
//   update,channel,value,mean,max
// where value is the channel's newest sample and mean/max its two summary
// values. It records whether or not the graphs are visible. The file is
// opened at the first update; when that fails the sink stays silent.
#include "Engine/Util/StatGraph.h"

#include <memory>

class StatgraphFile {
public:
    static std::unique_ptr<StatGraph::Sink> Create();
};
