// A contact sheet: every shot of a run in one labelled PNG grid.
#pragma once

#include <string>
#include <vector>

#include "runner/scene_queries.h"

namespace brindlemoor::runner {

bool writeContactSheet(const std::vector<ShotRecord>& shots, const std::string& path,
                       std::string* error);

}  // namespace brindlemoor::runner
