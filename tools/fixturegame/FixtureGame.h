// The fixture game's data-file description.
#ifndef RUNNER_TOOLS_FIXTUREGAME_FIXTUREGAME_H
#define RUNNER_TOOLS_FIXTUREGAME_FIXTUREGAME_H

#include "tools/datafile/DataFileWriter.h"

#include <string>

namespace fixturegame {

// Two rooms: rmStart (an oTracer with creation codes, a persistent oKeeper; with the variant
// "short" also an oEnder that ends the game after 60 steps) and rmSecond (an oTracer). The
// variant "peerN" adds rmPeer, entered first: N moving sprites and a frame meter.
void Describe(datafile::DataFileWriter& writer, const std::string& variant);
void DescribeObjects(datafile::DataFileWriter& writer);

} // namespace fixturegame

#endif
