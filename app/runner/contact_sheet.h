// A contact sheet: every shot of a run in labelled PNG grids.
#pragma once

#include <string>
#include <vector>

#include "runner/scene_queries.h"

namespace brindlemoor::runner {

// Every shot in one labelled PNG grid at `path`; a run with more shots than one sheet
// holds (cairo's size limit, a memory budget) goes on further pages "NAME-2.png", ...
// False with `error` saying why when a page cannot be made or written.
bool writeContactSheet(const std::vector<ShotRecord>& shots, const std::string& path,
                       std::string* error);

}  // namespace brindlemoor::runner
