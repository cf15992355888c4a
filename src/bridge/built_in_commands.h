#pragma once

#include <string_view>

// Whether the bridge answers the built-in command of this full name
// ("plugin:" module "|" command); the grant list decides who may call it.
bool bridge_implements(std::string_view full_name);
