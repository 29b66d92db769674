// The page files and icons compiled into the program (generated source).
#pragma once

#include "shell/assets.h"

namespace keyloom::lib {

const shell::AssetTable& embedded_page_assets();
const shell::AssetTable& embedded_icon_assets();

}  // namespace keyloom::lib
