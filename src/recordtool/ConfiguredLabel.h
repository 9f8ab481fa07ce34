#pragma once

#include <string>

#include "label/LabelSetup.h"

// [Label] of the config.ini in `stationFolder` (ending with "/"), as written; empty keys when
// there is no such file or section.
label::LabelKeys ConfiguredLabelKeys(const std::string& stationFolder);
